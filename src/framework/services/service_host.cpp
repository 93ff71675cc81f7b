/*
 * Hooks message tracing into the engine's world when the host is made, and takes the services down
 * in a fixed order when it goes.
 */
#include "framework/services/service_host.h"

#include <stdexcept>

#include "framework/events/uni_message.h"
#include "platform/core/trace.h"
#include "platform/reactive/broker.h"

namespace game {

ServiceHost::ServiceHost(platform::Engine& engine) {
  engine.world().broker().SetTracer<UniMessage>([](const UniMessage& m) {
    // Testing Enabled() first avoids building the trace data when tracing is off.
    if (platform::Trace::Enabled()) platform::Trace::Write("message", platform::EnumName(m.MessageType()), m.TraceData());
  });
}

ServiceHost::~ServiceHost() {
  // Slots are emptied before any service is destroyed, so a lookup made from a service's
  // destructor gets nullptr, not a dangling pointer.
  AllServices::ForgetAll();
  // Newest first: a service may hold one made before it.
  while (!_owned.empty()) _owned.pop_back();
}

ServiceHost& ServiceHost::Current() {
  auto* engine = platform::Engine::CurrentOrNull();
  auto* host = engine ? engine->Module<ServiceHost>() : nullptr;
  if (!host) throw std::logic_error("no running engine holds the game's services");
  return *host;
}

CONVOY_WORLD_MODULE(700, "services", { return std::make_unique<ServiceHost>(engine); });

}  // namespace game
