/*
 * Answers questions about the machine by asking the system when called: uname, sysconf,
 * /proc/cpuinfo and the list of network interfaces. The graphics strings go the other way, since
 * they are pushed in through SetGraphicsDevice and only read back here. One mutex guards those
 * strings, the reachability override and its cached scan, and the identifiers already loaded.
 * Processor type, identifier and reachability keep their results between calls, while the rest are
 * worked out afresh.
 */
#include "platform/services/device_info.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/core/data_dir.h"
#include "platform/core/log.h"
#include "platform/core/safe_files.h"
#include "platform/render/screen.h"

namespace platform {

namespace {

struct Graphics {
  std::string name = "Headless", vendor = "None", version = "None";
};
// Callers hold g_mutex while they use the returned reference, which is why the getters hand out
// copies made under the lock.
Graphics& Gfx() {
  static Graphics g;
  return g;
}

// Not recursive, so a method that holds it must not call another public method that locks it.
std::mutex g_mutex;
std::optional<NetworkReachability> g_override;

utsname Uname() {
  utsname u{};
  // A failed call leaves every field an empty string, so callers can build text from the result
  // without checking.
  if (uname(&u) != 0) u = {};
  return u;
}

bool IsId(const std::string& s) {
  // The unsigned char parameter matters: isxdigit is undefined for negative values, which a
  // damaged file could yield through plain char.
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string NewId() {
  std::random_device rd;
  std::string s;
  char buf[9];
  for (int i = 0; i < 4; ++i) {
    // Zero padding keeps each part at eight digits, so 0x1a2b becomes "00001a2b" and four parts
    // make the 32 that IsId demands. The ninth byte of buf holds the terminator.
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rd()));
    s += buf;
  }
  return s;
}

NetworkReachability ScanInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  NetworkReachability best = NetworkReachability::NotReachable;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // ifa_addr can be null for an interface without an address, so it is tested before the family
    // is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) || (a->ifa_flags & IFF_LOOPBACK))
      continue;
    const int family = a->ifa_addr->sa_family;
    if (family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) continue;  // link-local only reaches the next hop
    } else if (family != AF_INET) {
      continue;
    }
    const std::string name = a->ifa_name ? a->ifa_name : "";
    const bool carrier = name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0 || name.rfind("ppp", 0) == 0;
    // Any name without a carrier prefix counts as local network and ends the search. A carrier
    // match keeps looking, so wwan0 followed by eth0 gives local network, and wwan0 alone gives
    // carrier data. Leaving by break rather than return lets the list be freed.
    if (!carrier) {
      best = NetworkReachability::ReachableViaLocalAreaNetwork;
      break;
    }
    best = NetworkReachability::ReachableViaCarrierDataNetwork;
  }
  freeifaddrs(list);
  return best;
}

}  // namespace

std::string DeviceInfo::GraphicsDeviceName() {
  std::lock_guard lock(g_mutex);
  return Gfx().name;
}
std::string DeviceInfo::GraphicsDeviceVendor() {
  std::lock_guard lock(g_mutex);
  return Gfx().vendor;
}
std::string DeviceInfo::GraphicsDeviceVersion() {
  std::lock_guard lock(g_mutex);
  return Gfx().version;
}
void DeviceInfo::SetGraphicsDevice(std::string name, std::string vendor, std::string version) {
  std::lock_guard lock(g_mutex);
  Gfx() = {std::move(name), std::move(vendor), std::move(version)};
}

std::string DeviceInfo::ProcessorType() {
  // Worked out once per process. A line "model name : Foo" yields "Foo"; without such a line, or
  // without a colon in it, the uname machine name is used.
  static const std::string type = [] {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("model name", 0) != 0) continue;
      const size_t colon = line.find(':');
      if (colon == std::string::npos) break;
      size_t start = line.find_first_not_of(" \t", colon + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string(Uname().machine);
  }();
  return type;
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
int DeviceInfo::ProcessorCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

int DeviceInfo::SystemMemorySize() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  // Widened before multiplying so the byte count does not overflow a 32-bit long: 4194304 pages of
  // 4096 bytes give 16384. A result of 0 means the system gave no answer.
  return static_cast<int>(static_cast<long long>(pages) * page / (1024 * 1024));
}

int DeviceInfo::ScreenWidth() { return Screen::width(); }
int DeviceInfo::ScreenHeight() { return Screen::height(); }

std::string DeviceInfo::DeviceModel() { return std::string(Uname().machine) + " PC"; }

std::string DeviceInfo::OperatingSystem() {
  const utsname u = Uname();
  return std::string(u.sysname) + " " + u.release;
}

std::string DeviceInfo::DeviceUniqueIdentifier() {
  std::lock_guard lock(g_mutex);
  static std::map<std::string, std::string> by_folder;  // one per data folder used in this process
  const std::string file = DataFile(kDeviceIdFileName);
  if (auto it = by_folder.find(file); it != by_folder.end()) return it->second;
  std::string id;
  {
    // A missing or empty file leaves id empty, which fails IsId and leads to a new one. The inner
    // scope closes the stream before the file is replaced.
    std::ifstream in(file);
    std::getline(in, id);
  }
  if (!IsId(id)) {
    id = NewId();
    std::string error;
    if (!ReplaceFile(file, id + "\n", false, &error))
      LogWarning("Cannot store the device identifier in " + file + " (" + error + "); it will change at the next start");
  }
  // Remembered even when the write failed, so the identifier stays the same for the rest of the
  // process.
  by_folder[file] = id;
  return id;
}

NetworkReachability DeviceInfo::InternetReachability() {
  std::lock_guard lock(g_mutex);
  // Returns before the cache is touched, so once an override is lifted the next call may still
  // give a scan up to two seconds old.
  if (g_override) return *g_override;
  using clock = std::chrono::steady_clock;
  static clock::time_point checked{};
  static NetworkReachability last = NetworkReachability::NotReachable;
  const auto now = clock::now();
  // The default time point means no scan has been made yet. After a scan at 10.0 s, calls up to
  // 12.0 s reuse its result and one at 12.1 s scans again.
  if (checked == clock::time_point{} || now - checked > std::chrono::seconds(2)) {
    last = ScanInterfaces();
    checked = now;
  }
  return last;
}

void DeviceInfo::SetReachabilityOverride(std::optional<NetworkReachability> value) {
  std::lock_guard lock(g_mutex);
  g_override = value;
}

}  // namespace platform
