// What the SDK reports about the device: the "Init" event's facts and the "idfv" user property.
#pragma once

#include <string>

namespace Vantrel::Internal {

struct DeviceFacts {
  std::string graphicsDeviceName;
  std::string processorType;
  int systemMemorySize = 0;  // MB
  int screenWidth = 0;
  int screenHeight = 0;
  std::string deviceUniqueIdentifier;
};

DeviceFacts CurrentDeviceFacts();

}  // namespace Vantrel::Internal
