/*
 * Holds the one shared set of hooks, created on first use.
 */
#include "platform/input/automation.h"

namespace platform {

Automation& Automation::Get() {
  static Automation a;
  return a;
}

}  // namespace platform
