/*
 * Describes messages for the trace and links publishers to receivers through the default broker.
 */
#include "framework/events/uni_message.h"

#include "platform/core/game_object.h"

namespace game {

nlohmann::json UniMessage::TraceData() const {
  nlohmann::json d;
  const platform::Component* s = Sender();
  d["sender"] = s && s->gameObject() ? nlohmann::json(s->gameObject()->Path()) : nlohmann::json(nullptr);
  // Null for a message built without a payload, which has no describer either.
  d["payload"] = _describe && _obj.has_value() ? _describe(_obj) : nlohmann::json(nullptr);
  return d;
}

void PublishMessage(platform::Component* sender, MessageType type) {
  platform::MessageBroker::Default().Publish(UniMessage(sender, type));
}

platform::Subscription ReceiveMessage(MessageType type, std::function<void(const UniMessage&)> handler) {
  return platform::MessageBroker::Default().Receive<UniMessage>(
      [type, handler = std::move(handler)](const UniMessage& m) {
        // The subscription is for the UniMessage class as a whole, so every message arrives here
        // and those of other types are dropped.
        if (m.MessageType() == type) handler(m);
      });
}

}  // namespace game
