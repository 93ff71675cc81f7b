/*
 * Traces each event before invoking it, so its entry precedes any its subscribers write.
 */
#include "framework/events/event_bus.h"

#include "platform/core/trace.h"

namespace game {

void EventBus::Broadcast(const platform::Event<>& e, const char* name) {
  platform::Trace::Write("event", name, {{"subscribers", e.Count()}});
  e.Invoke();
}

}  // namespace game
