/*
 * Picks the folder for the game's files, checks that it is usable, builds paths inside it and
 * locks it for one run. The chosen folder is a single process-wide string, without a mutex, that
 * SetDataDir writes and DataDir and DataFile read. PrepareDataDir and DataDirLock::Acquire take
 * the folder as an argument and leave that string alone. Preparation has to come before Acquire,
 * which creates the lock file but not its folder.
 */
#include "platform/core/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/prefs.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
std::string& Dir() {
  static std::string d;
  return d;
}
}  // namespace

std::string DefaultDataDir() {
  // A variable that is set but empty counts as unset.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/convoy";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/convoy";
  return ".convoy";
}

bool PrepareDataDir(const std::string& dir, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    if (error) *error = "cannot use the data folder " + dir + ": " + why;
    return false;
  };
  std::error_code ec;
  // Checked before anything is made: a folder the store cannot live in gets nothing written to it.
  const std::string store = fs::absolute(fs::path(dir) / kStoreFileName, ec).lexically_normal().string();
  if (store.size() > PrefStore::LongestPath())
    return refuse("its path is too long for the preference store (" + std::to_string(store.size()) + " characters for " +
                  kStoreFileName + " in it, at most " + std::to_string(PrefStore::LongestPath()) + ")");
  // The result is not tested here, because it is also false for a folder that already exists.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    if (error) *error = "cannot create the data folder " + dir + (ec ? ": " + ec.message() : "");
    return false;
  }
  // The progress stays as it is, but nothing the player does could be kept.
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return refuse(std::string("the game may not write in it (") + std::strerror(errno) + ")");
  // SQLite would open a store it may not write read-only, and the run would keep nothing.
  const std::string storeFile = (fs::path(dir) / kStoreFileName).string();
  // A store that does not exist yet passes, as on a first run.
  if (fs::is_regular_file(storeFile, ec) && ::access(storeFile.c_str(), R_OK | W_OK) != 0)
    return refuse(std::string("its preference store ") + kStoreFileName + " is read-only (" + std::strerror(errno) + ")");
  return true;
}

void SetDataDir(const std::string& dir) { Dir() = dir; }

const std::string& DataDir() {
  // An empty string means not chosen yet, so the environment is read once and the answer kept.
  if (Dir().empty()) Dir() = DefaultDataDir();
  return Dir();
}

std::string DataFile(const std::string& name) {
  if (!name.empty() && name.front() == '/') return DataDir() + name;
  return DataDir() + "/" + name;
}

bool DataDirLock::Acquire(const std::string& dir, std::string* error) {
  // flock belongs to the open file, so a lock still held here would refuse our own second open.
  Release();
  const std::string file = (fs::path(dir) / kLockFileName).string();
  // O_CLOEXEC keeps a launched program from inheriting the descriptor and holding the lock after
  // us.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (error) *error = "cannot lock the data folder " + dir + ": cannot open " + file + ": " + std::strerror(errno);
    return false;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // Saved first because close may change errno.
    const int saved = errno;
    ::close(fd);
    if (error)
      *error = saved == EWOULDBLOCK ? "the data folder " + dir + " is in use by another copy of the game"
                                    : "cannot lock the data folder " + dir + ": " + std::strerror(saved);
    return false;
  }
  // Stored only once locked, so Held() implies the lock.
  fd_ = fd;
  return true;
}

void DataDirLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the lock
  fd_ = -1;
}

}  // namespace platform
