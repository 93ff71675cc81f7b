// Trigger callbacks as streams: every collider that enters (or leaves) a trigger pair with a collider of
// `go` (or of a body on `go`), as the components there hear it through OnTriggerEnter / OnTriggerExit.
// The subscription ends when disposed or when `go` is destroyed.
#pragma once

#include <functional>

#include "platform/core/game_object.h"
#include "platform/core/subscription.h"

namespace platform {

class Collider;

namespace rx {
Subscription OnTriggerEnter(GameObject* go, std::function<void(Collider*)> fn);
Subscription OnTriggerExit(GameObject* go, std::function<void(Collider*)> fn);
}  // namespace rx

}  // namespace platform
