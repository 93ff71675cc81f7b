// The consent screen: a template whose root carries this component. A click on accept or decline
// sets the answer, which the consent flow polls once a frame; the two link buttons open their
// addresses with the platform's link opener (never through a shell).
#pragma once

#include <string>

#include "platform/platform.h"
#include "publisher/consent_value.h"

namespace Vantrel::GRDP {

class GDPR_screen_handler : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Awake() override { SetupScreen(); }

  void SetupScreen();
  void AcepteConsent() { m_currentConsent = ConsentValue::accepted; }
  void DeclineConsent() { m_currentConsent = ConsentValue::declined; }
  // Opens an address; refuses anything but a plain web address.
  void OpenLink(const std::string& link);

  const std::string& TermsOfService_URL() const { return m_termsOfService_Link; }
  void SetTermsOfService_URL(const std::string& url) { m_termsOfService_Link = url; }
  const std::string& PrivacyPolicy_URL() const { return m_privacyPolicy_Link; }
  void SetPrivacyPolicy_URL(const std::string& url) { m_privacyPolicy_Link = url; }
  ConsentValue GetConsentValue() const { return m_currentConsent; }

  std::string m_termsOfService_Link;
  std::string m_privacyPolicy_Link;
  ConsentValue m_currentConsent = ConsentValue::none;
};

}  // namespace Vantrel::GRDP
