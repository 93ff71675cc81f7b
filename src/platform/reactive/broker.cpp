/*
 * Resolves the default broker through the current world on each call.
 */
#include "platform/reactive/broker.h"

#include "platform/core/world.h"

namespace platform {

MessageBroker& MessageBroker::Default() { return World::Current().broker(); }

}  // namespace platform
