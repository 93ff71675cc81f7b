/*
 * Copies what platform::DeviceInfo reports at the moment of the call into a plain struct; nothing
 * is cached here, so each call queries again.
 */
#include "publisher/device_facts.h"

#include "platform/services/device_info.h"

namespace Vantrel::Internal {

DeviceFacts CurrentDeviceFacts() {
  DeviceFacts f;
  f.graphicsDeviceName = platform::DeviceInfo::GraphicsDeviceName();
  f.processorType = platform::DeviceInfo::ProcessorType();
  f.systemMemorySize = platform::DeviceInfo::SystemMemorySize();
  f.screenWidth = platform::DeviceInfo::ScreenWidth();
  f.screenHeight = platform::DeviceInfo::ScreenHeight();
  f.deviceUniqueIdentifier = platform::DeviceInfo::DeviceUniqueIdentifier();
  return f;
}

}  // namespace Vantrel::Internal
