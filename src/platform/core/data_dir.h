// The data folder: $XDG_DATA_HOME/convoy, else ~/.local/share/convoy, or the --data-dir given. It holds
// prefs.sqlite, the SDK's files, convoy.log, the stand-ins' trace and convoy.lock, the lock of the
// run that uses it.
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kStoreFileName = "prefs.sqlite";
inline constexpr const char* kLockFileName = "convoy.lock";
inline constexpr const char* kLogFileName = "convoy.log";
inline constexpr const char* kDeviceIdFileName = "device_id";

std::string DefaultDataDir();
// Creates the folder if needed; false (with the reason, naming the folder) if the game cannot keep its
// files there: it is no folder, the game may not write in it, or its path is too long for the store.
bool PrepareDataDir(const std::string& dir, std::string* error);
void SetDataDir(const std::string& dir);
const std::string& DataDir();
// A file in the data folder; `name` may start with '/' as the SDK's names do ("/identifier.uid").
std::string DataFile(const std::string& name);

// One run's hold on its data folder: an exclusive lock on its lock file, kept while this lives (the
// system drops it when the process ends, however it ends). A second copy of the game on the same
// folder is refused, so two copies never keep stores of their own over one set of files.
class DataDirLock {
 public:
  DataDirLock() = default;
  ~DataDirLock() { Release(); }
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  // False (with the reason, naming the folder) when another process holds it or it cannot be locked.
  bool Acquire(const std::string& dir, std::string* error);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
