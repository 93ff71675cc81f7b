// The user's answer to the consent question.
#pragma once

#include "platform/core/fields.h"

namespace Vantrel::GRDP {
enum class ConsentValue { none = 0, accepted = 1, declined = 2 };
const char* ConsentValueName(ConsentValue v);  // "none", "accepted", "declined"
}  // namespace Vantrel::GRDP

CONVOY_ENUM_NAMES(Vantrel::GRDP::ConsentValue, "none", "accepted", "declined");
