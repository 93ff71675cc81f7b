/*
 * Replaces stored files through a temporary and a rename, and moves files aside under free names.
 * ReplaceFile clears stale temporaries, writes and flushes a new one, renames it into place and
 * then syncs the folder; MoveAside tries numbered names until RenameNoReplace accepts one. The
 * helpers report failure through errno, which Fail turns into text, so errno has to survive any
 * cleanup in between.
 */
#include "platform/core/safe_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/clock.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename itself reaches the device only with its folder.
void SyncFolder(const std::string& file) {
  std::string dir = fs::path(file).parent_path().string();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Renames without replacing an existing target; false with errno EEXIST when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS mean that the flag or the call is not supported, so the hard link below is
  // tried; other errors are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  std::error_code ec;
  if (fs::exists(to, ec)) {
    // fs::exists reports through ec, not errno, while MoveAside goes on to its next name only on
    // EEXIST.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// "<file>.new-<pid>-<n>": no other process, and no other write of this one, makes the same name.
std::string TemporaryName(const std::string& file) {
  static std::atomic<unsigned long> counter{0};
  return file + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A temporary of `file` left by a run that was killed before its rename: the old fixed name, or a
// pid-stamped one whose process is gone. Those of live processes are theirs to finish.
bool IsLeftover(const std::string& name, const std::string& base) {
  const std::string stem = base + ".new";
  if (name == stem) return true;
  if (name.compare(0, stem.size() + 1, stem + "-") != 0) return false;
  const std::string rest = name.substr(stem.size() + 1);
  if (rest.empty() || rest.find_first_not_of("0123456789-") != std::string::npos) return false;
  unsigned long pid = 0, n = 0;
  int used = 0;
  // %n stores how many characters were read and is not counted in the result. For "12-3-4" two
  // numbers match, but used is 4 of 6 characters, so the name is refused.
  if (std::sscanf(rest.c_str(), "%lu-%lu%n", &pid, &n, &used) != 2 || static_cast<size_t>(used) != rest.size())
    return false;
  // Signal 0 sends nothing and only tests for the process. ESRCH means there is none; EPERM would
  // mean a live process of another user, whose file stays. Our own pid is excluded because another
  // write of this process may be under way.
  return pid > 0 && pid != static_cast<unsigned long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

void RemoveLeftovers(const std::string& file) {
  const fs::path path(file);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string base = path.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (IsLeftover(it->path().filename().string(), base)) ::unlink(it->path().c_str());
}

}  // namespace

bool ReplaceFile(const std::string& file, const std::string& bytes, bool readOnly, std::string* error) {
  RemoveLeftovers(file);
  const std::string temp = TemporaryName(file);
  struct stat old {};
  const bool hadOld = ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(error, "cannot create " + temp);
  bool ok = WriteAll(fd, bytes);
  // fchmod is not subject to the umask that cut down 0666 at creation, so an old mode of 0664
  // comes back whole even under umask 022. readOnly takes precedence over the old mode.
  if (ok && readOnly)
    ok = ::fchmod(fd, S_IRUSR | S_IRGRP | S_IROTH) == 0;
  else if (ok && hadOld)
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  // The contents are flushed before the rename; otherwise the new name could reach the device
  // ahead of its bytes.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return Fail(error, "cannot write " + temp);
  }
  // Ending here leaves the temporary behind, for a later RemoveLeftovers to find with a dead pid.
  CrashPoint(temp + " written, not yet in place");
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return Fail(error, "cannot rename " + temp + " to " + file);
  }
  SyncFolder(file);
  CrashPoint(file + " replaced");
  return true;
}

std::string MoveAside(const std::string& file, const std::string& tag, std::string* error) {
  const std::string base = file + "." + tag + "-" + std::to_string(SystemClock().UnixSeconds());
  for (int n = 1; n < 10000; ++n) {
    const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (RenameNoReplace(file, aside)) {
      SyncFolder(file);
      return aside;
    }
    if (errno != EEXIST) {
      Fail(error, "cannot move " + file + " to " + aside);
      return "";
    }
  }
  if (error) *error = "cannot find a free name to move " + file + " aside";
  return "";
}

void CrashPoint(const std::string& what) {
  static const long endAt = [] {
    const char* v = std::getenv("CONVOY_END_AFTER_WRITE");
    return v && *v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  static long seen = 0;
  // seen counts only while the variable holds a positive number. With 2, the first call raises it
  // to 1 and returns; the second reaches 2 and ends the process.
  if (endAt <= 0 || ++seen != endAt) return;
  const std::string line = "convoy: ended at write " + std::to_string(seen) + " (" + what + ")\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(kEndedAtCrashPoint);
}

}  // namespace platform
