// The trigger at the end of the track. Every unit that enters is counted once (any clan, the truck
// too, dead or alive). 3 s after the truck first enters, the truck is told to stop and OnFinishEvent
// is raised with the count; the level root turns that into the win. The R key raises the event at
// any time (developer aid), without stopping the truck.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"

namespace game {

class UnitBase;

class FinishPoint final : public platform::Component {
 public:
  // Raised with the number of units counted.
  platform::Event<int> OnFinishEvent;

  const std::vector<platform::Ref<UnitBase>>& Units() const { return _units; }
  void AddUnit(UnitBase* unit);
  bool IsTriggered() const { return _isTriggered; }

  static constexpr double FinishDelay = 3.0;

  void Start() override;

 private:
  void Finish(platform::Ref<UnitBase> truck);
  int Count() const { return static_cast<int>(_units.size()); }

  std::vector<platform::Ref<UnitBase>> _units;
  bool _isTriggered = false;
};

}  // namespace game
