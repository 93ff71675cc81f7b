// In-level messages on the global message broker: a unit died, the truck reached or left a stop
// point, the player ordered a squad, a skill or the ultimate, a shop item was selected.
//
//   game::PublishMessage(this, game::MessageType::CreateSupports, game::SupportType::Newbie);
//   game::ReceiveMessage(game::MessageType::EnterToPoint, [this](const game::UniMessage&) { ... }).AddTo(this);
//   if (auto* kind = msg.ObjAs<game::SupportType>()) ...
//
// Delivery is synchronous, in subscription order; a message published while nobody listens is lost.
// Every message is written to the run's trace (kind "message", its type as the name).
#pragma once

#include <any>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"

namespace game {

enum class MessageType {
  StartGame = 0,
  StopGame = 1,
  UnitDie = 2,
  MoveToNextPoint = 3,
  PointClear = 4,
  EnterToPoint = 5,
  ExitFromPoint = 6,
  CreateSupports = 7,
  CreateSkills = 8,
  CreateUltimate = 9,
  Selected = 10,
};

class UniMessage {
 public:
  UniMessage(platform::Component* sender, game::MessageType messageType) : _sender(sender), _messageType(messageType) {}
  template <class T>
  UniMessage(platform::Component* sender, game::MessageType messageType, T obj)
      : _sender(sender), _messageType(messageType), _obj(std::move(obj)), _describe(&Describe<T>) {}

  // The publishing component, or nullptr (most publishers pass none, or it has died since).
  platform::Component* Sender() const { return _sender.Get(); }
  game::MessageType MessageType() const { return _messageType; }
  const std::any& Obj() const { return _obj; }
  // The payload as T, or nullptr when there is none or it is of another type.
  template <class T>
  const T* ObjAs() const {
    return std::any_cast<T>(&_obj);
  }

  // {"sender": object path or null, "payload": value name or null}
  nlohmann::json TraceData() const;

 private:
  template <class T>
  static nlohmann::json Describe(const std::any& a) {
    const T& v = *std::any_cast<T>(&a);
    if constexpr (std::is_enum_v<T>) {
      if constexpr (platform::EnumNames<T>::kDefined) return platform::EnumName(v);
      return static_cast<long long>(v);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_convertible_v<T, std::string>) {
      return v;
    } else {
      return platform::Demangle(typeid(T).name());
    }
  }

  platform::Ref<platform::Component> _sender;
  game::MessageType _messageType;
  std::any _obj;
  nlohmann::json (*_describe)(const std::any&) = nullptr;
};

// Builds the record and publishes it on the running world's broker.
void PublishMessage(platform::Component* sender, MessageType type);
template <class T>
void PublishMessage(platform::Component* sender, MessageType type, T obj);

// Receives the messages of one type; tie the subscription to its owner (.AddTo(component)).
platform::Subscription ReceiveMessage(MessageType type, std::function<void(const UniMessage&)> handler);

}  // namespace game

CONVOY_ENUM_NAMES(game::MessageType, "StartGame", "StopGame", "UnitDie", "MoveToNextPoint", "PointClear",
                  "EnterToPoint", "ExitFromPoint", "CreateSupports", "CreateSkills", "CreateUltimate", "Selected");

#include "platform/reactive/broker.h"

template <class T>
void game::PublishMessage(platform::Component* sender, MessageType type, T obj) {
  platform::MessageBroker::Default().Publish(UniMessage(sender, type, std::move(obj)));
}
