/*
 * Turns typed event parameters into the analytics SDK's own and sends a whole event in three
 * stages. Dispatch first runs the side actions marked BeforeLog, then converts the parameters in
 * order and hands them over under the event's name, then runs the actions marked AfterLog. Both
 * action stages go through RunActions, which filters the same lists by stage. Nothing is caught
 * here, so an exception from an action or from the SDK ends the dispatch at that point and reaches
 * the caller.
 */
#include "publisher/vantrel_events.h"

#include <sstream>

#include "publisher/vantrel_logger.h"

namespace Vantrel::Internal::Events {

// The tag and the variant are set together in each of these three constructors. The conversion
// below picks its std::get by the tag, so a new value type needs a tag, a constructor and a case
// there.
VantrelEventParameter::VantrelEventParameter(std::string name, std::string value)
    : valueType(ValueType::str), m_paramName(std::move(name)), m_paramValue(std::move(value)) {}
VantrelEventParameter::VantrelEventParameter(std::string name, int64_t value)
    : valueType(ValueType::lng), m_paramName(std::move(name)), m_paramValue(value) {}
VantrelEventParameter::VantrelEventParameter(std::string name, double value)
    : valueType(ValueType::doubl), m_paramName(std::move(name)), m_paramValue(value) {}

// Goes by the tag, not by what the variant holds. If the public fields are changed so that the two
// disagree, std::get throws std::bad_variant_access.
std::optional<platform::sdk::AnalyticsParameter> VantrelEventParameter::ConvertToAnalyticsParameter() const {
  switch (valueType) {
    case ValueType::str: return platform::sdk::AnalyticsParameter{m_paramName, std::get<std::string>(m_paramValue)};
    case ValueType::lng: return platform::sdk::AnalyticsParameter{m_paramName, std::get<int64_t>(m_paramValue)};
    case ValueType::doubl: return platform::sdk::AnalyticsParameter{m_paramName, std::get<double>(m_paramValue)};
    case ValueType::none: break;
  }
  return std::nullopt;
}

std::string VantrelEventParameter::ValueText() const {
  if (auto* s = std::get_if<std::string>(&m_paramValue)) return *s;
  if (auto* l = std::get_if<int64_t>(&m_paramValue)) return std::to_string(*l);
  // The stream's default precision keeps six significant digits, so 1234567.0 reads 1.23457e+06 in
  // the log, while the SDK still receives the full double.
  if (auto* d = std::get_if<double>(&m_paramValue)) {
    std::ostringstream ss;
    ss << *d;
    return ss.str();
  }
  return "";
}

VantrelAnalicsEvent::VantrelAnalicsEvent(std::string name, VantrelEventParameter parameter)
    : m_eventName(std::move(name)), m_eventParameters(std::vector<VantrelEventParameter>{std::move(parameter)}) {}
VantrelAnalicsEvent::VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters)
    : m_eventName(std::move(name)), m_eventParameters(std::move(parameters)) {}
VantrelAnalicsEvent::VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                                         std::vector<VantrelEvent_String> actions)
    : m_eventName(std::move(name)), m_eventParameters(std::move(parameters)), OnDispatchEventString(std::move(actions)) {}
VantrelAnalicsEvent::VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                                         std::vector<VantrelEvent_Double> actions)
    : m_eventName(std::move(name)), m_eventParameters(std::move(parameters)), OnDispatchEventDouble(std::move(actions)) {}
VantrelAnalicsEvent::VantrelAnalicsEvent(std::string name, std::vector<VantrelEventParameter> parameters,
                                         std::vector<VantrelEvent_Long> actions)
    : m_eventName(std::move(name)), m_eventParameters(std::move(parameters)), OnDispatchEventLong(std::move(actions)) {}

// Runs the lists in a fixed order, strings, doubles, then longs, and keeps the order inside each
// list. The lambda is generic because the three action types share no base class.
void VantrelAnalicsEvent::RunActions(DispatchOrder order) const {
  auto run = [order](const auto& actions) {
    if (!actions) return;
    for (const auto& a : *actions)
      if (a.m_dispatchOrder == order) a.InvokeAction();
  };
  run(OnDispatchEventString);
  run(OnDispatchEventDouble);
  run(OnDispatchEventLong);
}

void VantrelAnalicsEvent::Dispatch(platform::sdk::IAppAnalytics& analytics) const {
  RunActions(DispatchOrder::BeforeLog);
  // An absent list and an empty one differ: without a list the event goes out by name alone, with
  // an empty one the SDK gets an empty parameter vector.
  if (!m_eventParameters) {
    analytics.LogEvent(m_eventName);
  } else {
    // Read once before the loop, so that the log text of each parameter is built only when it will
    // be wanted.
    const bool verbose = VantrelLogger::ConfiguredLevel() == VantrelLogLevel::Verbose;
    std::vector<platform::sdk::AnalyticsParameter> converted;
    for (size_t i = 0; i < m_eventParameters->size(); ++i) {
      const auto& p = (*m_eventParameters)[i];
      if (verbose)
        VantrelLogger::LogMessage("===[Parameter with id: " + std::to_string(i) + " IS exist. Parameter name is: " +
                                      p.m_paramName + ". Parameter value is: " + p.ValueText() + "]===",
                                  VantrelLogLevel::Verbose, V_LogType::Message);
      // A parameter tagged `none` is dropped here, so the ids in the log count the source list and
      // can run ahead of positions in `converted`.
      if (auto c = p.ConvertToAnalyticsParameter()) converted.push_back(std::move(*c));
    }
    VantrelLogger::LogMessage("===[Event " + m_eventName + " logged]===", VantrelLogLevel::Verbose, V_LogType::Message);
    analytics.LogEvent(m_eventName, converted);
  }
  RunActions(DispatchOrder::AfterLog);
}

}  // namespace Vantrel::Internal::Events
