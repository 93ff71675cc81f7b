// Analytics events as the SDK queues them: a name, typed parameters in order, and side actions that
// run before or after the event is handed to the analytics SDK.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/reactive/event.h"
#include "platform/services/app_analytics.h"

namespace Vantrel::Internal::Events {

// Says which alternative of the parameter's variant is in use; `none` goes with the empty
// std::monostate.
enum class ValueType { str = 0, lng = 1, doubl = 2, none = 3 };

class VantrelEventParameter {
 public:
  VantrelEventParameter(std::string name, std::string value);
  VantrelEventParameter(std::string name, const char* value) : VantrelEventParameter(std::move(name), std::string(value)) {}
  VantrelEventParameter(std::string name, int64_t value);
  // Needed for plain int arguments: int converts equally well to int64_t and to double, so without
  // this overload such a call would be ambiguous.
  VantrelEventParameter(std::string name, int value) : VantrelEventParameter(std::move(name), static_cast<int64_t>(value)) {}
  VantrelEventParameter(std::string name, double value);

  // The analytics SDK's parameter of the same name and type; nothing for `none`.
  std::optional<platform::sdk::AnalyticsParameter> ConvertToAnalyticsParameter() const;
  // The value as text, for the log.
  std::string ValueText() const;

  // Public, but tied to m_paramValue: whoever changes one has to change the other to match.
  ValueType valueType = ValueType::none;
  std::string m_paramName;
  std::variant<std::monostate, std::string, int64_t, double> m_paramValue;
};

// The stage at which an action runs, relative to the LogEvent call of the event that carries it.
enum class DispatchOrder { BeforeLog = 0, AfterLog = 1 };

// A side action with its own text argument. The value is stored here and is not looked up among
// the event's parameters, so the two may differ.
class VantrelEvent_String {
 public:
  using StringDelegate = std::function<void(const std::string&)>;
  VantrelEvent_String(std::string value, DispatchOrder order, StringDelegate d)
      : m_relativeParameterValue(std::move(value)), m_dispatchOrder(order), m_delegate(std::move(d)) {}
  void InvokeAction() const {
    // Calling an empty std::function would throw std::bad_function_call; an action without a
    // delegate is simply a no-op.
    if (m_delegate) m_delegate(m_relativeParameterValue);
  }
  std::string m_relativeParameterValue;
  DispatchOrder m_dispatchOrder;
  StringDelegate m_delegate;
};

// The numeric counterpart of the string action. Its constructor takes no callback, so handlers
// have to be subscribed to m_event before the analytics event is dispatched.
template <class T>
class VantrelEvent_Value {
 public:
  VantrelEvent_Value(T value, DispatchOrder order) : m_relativeParameterValue(value), m_dispatchOrder(order) {}
  void InvokeAction() const { m_event.Invoke(m_relativeParameterValue); }
  T m_relativeParameterValue;
  DispatchOrder m_dispatchOrder;
  platform::Event<T> m_event;
};
using VantrelEvent_Long = VantrelEvent_Value<int64_t>;
using VantrelEvent_Double = VantrelEvent_Value<double>;

class VantrelAnalicsEvent {
 public:
  // Leaves m_eventParameters unset, which makes Dispatch send the name with no parameter list.
  explicit VantrelAnalicsEvent(std::string name) : m_eventName(std::move(name)) {}
  VantrelAnalicsEvent(std::string name, VantrelEventParameter parameter);
  VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters);
  VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                      std::vector<VantrelEvent_String> actions);
  VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                      std::vector<VantrelEvent_Double> actions);
  VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                      std::vector<VantrelEvent_Long> actions);

  // Side actions before, the event to the SDK, side actions after.
  void Dispatch(platform::sdk::IAppAnalytics& analytics) const;

  std::string m_eventName;
  std::optional<std::vector<VantrelEventParameter>> m_eventParameters;
  // Each constructor fills at most one of these three lists. RunActions skips the unset ones, and
  // would run all three if they were filled in afterwards.
  std::optional<std::vector<VantrelEvent_String>> OnDispatchEventString;
  std::optional<std::vector<VantrelEvent_Double>> OnDispatchEventDouble;
  std::optional<std::vector<VantrelEvent_Long>> OnDispatchEventLong;

 private:
  void RunActions(DispatchOrder order) const;
};

}  // namespace Vantrel::Internal::Events
