// Owns the game's services for the lifetime of one engine. Services are plain objects that live for
// the whole run; the host is an engine module, so it outlives every scene object (objects are
// destroyed before the modules) and the popups may still reach a service while they are torn down.
// When it goes, it empties the registry's slots.
//
// It also writes every UniMessage published on the world's broker to the run's trace.
#pragma once

#include <memory>
#include <vector>

#include "framework/services/all_services.h"
#include "platform/core/engine.h"

namespace game {

class ServiceHost final : public platform::WorldModule {
 public:
  explicit ServiceHost(platform::Engine& engine);
  ~ServiceHost() override;

  // The host of the running engine.
  static ServiceHost& Current();

  // Takes ownership of a service and returns it.
  template <class T>
  T* Adopt(std::unique_ptr<T> service) {
    T* raw = service.get();
    _owned.push_back(std::move(service));
    return raw;
  }

 private:
  std::vector<std::unique_ptr<IService>> _owned;
};

}  // namespace game
