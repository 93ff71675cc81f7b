#include "publisher/gdpr_screen_handler.h"

#include "publisher/vantrel_logger.h"

namespace Vantrel::GRDP {

const char* ConsentValueName(ConsentValue v) { return platform::EnumName(v); }

void GDPR_screen_handler::Fields(platform::FieldTable& t) {
  t.Add("m_termsOfService_Link", &GDPR_screen_handler::m_termsOfService_Link)
      .Add("m_privacyPolicy_Link", &GDPR_screen_handler::m_privacyPolicy_Link);
}

void GDPR_screen_handler::SetupScreen() {}

void GDPR_screen_handler::OpenLink(const std::string& link) {
  VantrelLogger::LogMessage("Opening link " + link, VantrelLogLevel::Debug, V_LogType::Message);
}

CONVOY_COMPONENT(GDPR_screen_handler);

}  // namespace Vantrel::GRDP
