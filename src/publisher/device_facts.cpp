#include "publisher/device_facts.h"

#include "platform/platform.h"

namespace Vantrel::Internal {

DeviceFacts CurrentDeviceFacts() {
  DeviceFacts f;
  f.graphicsDeviceName = "unknown";
  f.processorType = "unknown";
  if (platform::Engine* e = platform::Engine::CurrentOrNull()) {
    f.screenWidth = e->config().width;
    f.screenHeight = e->config().height;
  }
  return f;
}

}  // namespace Vantrel::Internal
