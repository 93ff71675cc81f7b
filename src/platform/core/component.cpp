/*
 * Keeps a component's enabled state and ends its subscriptions, either at disable or together with
 * the component.
 */
#include "platform/core/component.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace platform {

Component::~Component() {
  for (auto& s : owned_) s.Dispose();
  for (auto& s : until_disable_) s.Dispose();
}


const std::string& Component::name() const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string empty;
  return owner_ ? owner_->name() : empty;
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // While the owner is being built only the flag changes, and the world is not notified.
  if (owner_ && !owner_->IsBuilding()) World::Current().ComponentEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !destroying_;
}

void Component::DisposeOnDisable() {
  for (auto& s : until_disable_) s.Dispose();
  until_disable_.clear();
}

void Component::DisposeOwned() {
  for (auto& s : owned_) s.Dispose();
  owned_.clear();
  DisposeOnDisable();
}

}  // namespace platform
