// The consent screen: a template whose root carries this component (and a canvas drawn above every
// other). A click on accept or decline sets the answer, which the consent flow polls once a frame; the
// two link buttons open their addresses with the platform's link opener, which takes only web
// addresses and never goes through a shell.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/ui/widgets.h"
#include "publisher/consent_value.h"

namespace Vantrel::GRDP {

class GDPR_screen_handler : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Awake() override { SetupScreen(); }

  void SetupScreen();
  void AcepteConsent() { m_currentConsent = ConsentValue::accepted; }
  void DeclineConsent() { m_currentConsent = ConsentValue::declined; }
  // False when the address is refused (not http or https) or cannot be handed on.
  bool OpenLink(const std::string& link);

  platform::Button* AceptButton() const { return m_aceptButton.Get(); }
  platform::Text* AceptButtonText() const { return m_aceptButtonText.Get(); }
  platform::Image* PanelImage() const { return m_messagePanelImage.Get(); }
  platform::Text* TitleText() const { return m_titleText.Get(); }
  platform::Text* MessageText() const { return m_messageText.Get(); }
  const std::string& TermsOfService_URL() const { return m_termsOfService_Link; }
  void SetTermsOfService_URL(const std::string& url) { m_termsOfService_Link = url; }
  const std::string& PrivacyPolicy_URL() const { return m_privacyPolicy_Link; }
  void SetPrivacyPolicy_URL(const std::string& url) { m_privacyPolicy_Link = url; }
  ConsentValue GetConsentValue() const { return m_currentConsent; }

  platform::Ref<platform::Button> m_aceptButton;
  platform::Ref<platform::Text> m_aceptButtonText;
  platform::Ref<platform::Button> m_declineButton;
  platform::Ref<platform::Image> m_messagePanelImage;
  platform::Ref<platform::Text> m_titleText;
  platform::Ref<platform::Text> m_messageText;
  std::string m_termsOfService_Link;
  std::string m_privacyPolicy_Link;
  platform::Ref<platform::Button> m_termsOfService_Button;
  platform::Ref<platform::Button> m_privacyPolicy_Button;
  ConsentValue m_currentConsent = ConsentValue::none;
};

}  // namespace Vantrel::GRDP
