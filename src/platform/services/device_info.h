// Facts about the device, for the publisher SDK's reports: graphics device, processor, memory, screen,
// a per-install identifier, and whether the internet looks reachable.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class DeviceInfo {
 public:
  // The renderer reports its device once it has one; until then (and headless) the name is "Headless".
  static std::string GraphicsDeviceName();
  static std::string GraphicsDeviceVendor();
  static std::string GraphicsDeviceVersion();
  static void SetGraphicsDevice(std::string name, std::string vendor, std::string version);

  static std::string ProcessorType();  // the CPU's model name
  static int ProcessorCount();
  static int SystemMemorySize();  // megabytes
  static int ScreenWidth();       // window pixels
  static int ScreenHeight();
  static std::string DeviceModel();      // the machine kind, "x86_64 PC"
  static std::string OperatingSystem();  // "Linux 6.1.0-18-amd64"

  // A random identifier made on the first call of an install and kept in the data folder
  // ("device_id"); 32 hex digits. If the folder cannot be written the run keeps one in memory.
  static std::string DeviceUniqueIdentifier();

  // A local look at the network interfaces (one that is up, not loopback, with an address): it sends
  // nothing and never waits, and is cheap enough to call every frame.
  static NetworkReachability InternetReachability();
  // Tests fix the answer; nullopt goes back to the real check.
  static void SetReachabilityOverride(std::optional<NetworkReachability> value);
};

}  // namespace platform
