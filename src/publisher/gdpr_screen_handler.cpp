/*
 * Connects the consent screen's widgets to its behaviour. The field table publishes the widget
 * references and link addresses by name, and SetupScreen, called from Awake, gives the buttons
 * their click handlers. Accept and decline only store an answer in the component for others to
 * read; nothing here closes the screen.
 */
#include "publisher/gdpr_screen_handler.h"

#include "platform/services/links.h"

namespace Vantrel::GRDP {

const char* ConsentValueName(ConsentValue v) { return platform::EnumName(v); }

void GDPR_screen_handler::Fields(platform::FieldTable& t) {
  using S = GDPR_screen_handler;
  t.Add("m_aceptButton", &S::m_aceptButton)
      .Add("m_aceptButtonText", &S::m_aceptButtonText)
      .Add("m_declineButton", &S::m_declineButton)
      .Add("m_messagePanelImage", &S::m_messagePanelImage)
      .Add("m_titleText", &S::m_titleText)
      .Add("m_messageText", &S::m_messageText)
      .Add("m_termsOfService_Link", &S::m_termsOfService_Link)
      .Add("m_privacyPolicy_Link", &S::m_privacyPolicy_Link)
      .Add("m_termsOfService_Button", &S::m_termsOfService_Button)
      .Add("m_privacyPolicy_Button", &S::m_privacyPolicy_Button);
}

// Whether an address is empty is tested once, here, so an address must be set before this runs for
// its button to work. The text itself is read at click time through `this`, so later changes are
// followed.
void GDPR_screen_handler::SetupScreen() {
  if (auto* b = m_aceptButton.Get()) b->OnClick([this] { AcepteConsent(); }).AddTo(this);
  if (auto* b = m_declineButton.Get()) b->OnClick([this] { DeclineConsent(); }).AddTo(this);
  // A button without an address does nothing.
  if (auto* b = m_termsOfService_Button.Get(); b && !m_termsOfService_Link.empty())
    b->OnClick([this] { OpenLink(m_termsOfService_Link); }).AddTo(this);
  if (auto* b = m_privacyPolicy_Button.Get(); b && !m_privacyPolicy_Link.empty())
    b->OnClick([this] { OpenLink(m_privacyPolicy_Link); }).AddTo(this);
}

// The opener refuses, with a warning, anything but a well-formed web address.
bool GDPR_screen_handler::OpenLink(const std::string& link) { return platform::Links::Open(link); }

CONVOY_COMPONENT(GDPR_screen_handler);

}  // namespace Vantrel::GRDP
