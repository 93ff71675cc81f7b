/*
 * Keeps the trace dependency out of the header, whose templates call this on each entry.
 */
#include "framework/states/state_machine.h"

#include "platform/core/trace.h"

namespace game {

void BaseStateMachine::WriteTrace(const std::string& name, const nlohmann::json& data) {
  platform::Trace::Write("state", name, data);
}

}  // namespace game
