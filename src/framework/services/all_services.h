// The service registry: one static slot per service type, filled once at start-up by the bootstrap
// state and read by every scene component, popup and skill that needs a service.
//
//   auto* bus = game::AllServices::Container().Single<game::IEventBus>();
//
// The slot of an interface is distinct from the slot of its implementation: a GameVariables registered
// under IGameVariables is not found by Single<GameVariables>(). The registry owns nothing; the
// services are owned by the ServiceHost of the running engine (service_host.h).
#pragma once

#include <type_traits>
#include <vector>

namespace game {

// Marker of every service type (and of the GameSettings asset, registered under its own class).
class IService {
 public:
  virtual ~IService() = default;
};

class AllServices {
 public:
  // The one registry object, created on first use.
  static AllServices& Container() {
    if (!_instance) _instance = new AllServices();
    return *_instance;
  }

  // Stores the implementation in the slot of TService; a second registration overwrites the first.
  template <class TService>
  void RegisterSingle(TService* implementation) {
    static_assert(std::is_base_of_v<IService, TService>, "services derive from IService");
    [[maybe_unused]] static const bool listed = (Clearers().push_back(&Implementation<TService>::Clear), true);
    Implementation<TService>::ServiceInstance = implementation;
  }

  // The content of the slot of exactly TService, or nullptr if nothing was registered under it.
  template <class TService>
  TService* Single() const {
    static_assert(std::is_base_of_v<IService, TService>, "services derive from IService");
    return Implementation<TService>::ServiceInstance;
  }

  // End of a run only (the engine that owns the services is going away): empties every slot that was
  // ever filled, so no slot points at a destroyed service.
  static void ForgetAll() {
    for (auto clear : Clearers()) clear();
  }

 private:
  AllServices() = default;

  template <class TService>
  struct Implementation {
    static inline TService* ServiceInstance = nullptr;
    static void Clear() { ServiceInstance = nullptr; }
  };
  static std::vector<void (*)()>& Clearers() {
    static std::vector<void (*)()>* clearers = new std::vector<void (*)()>();
    return *clearers;
  }

  static inline AllServices* _instance = nullptr;
};

}  // namespace game
