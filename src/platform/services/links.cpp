/*
 * Checks a link, records it, and with a window starts xdg-open on it. Links::Open() runs these
 * steps in that order, so refused links never reach the list that Opened() returns, while accepted
 * ones do even if xdg-open then fails to start.
 */
#include "platform/services/links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/log.h"

extern char** environ;

namespace platform {

namespace {
std::vector<std::string>& OpenedList() {
  static std::vector<std::string> v;
  return v;
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}
}  // namespace

bool Links::IsAllowed(const std::string& url) {
  if (url.size() > 2048) return false;
  size_t host = 0;
  if (StartsWithNoCase(url, "https://"))
    host = 8;
  else if (StartsWithNoCase(url, "http://"))
    host = 7;
  else
    return false;
  if (host >= url.size() || url[host] == '/' || url[host] == ':') return false;
  for (const char ch : url) {
    // As a signed char, a UTF-8 byte would be negative and fail the 0x20 test.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

bool Links::Open(const std::string& url) {
  if (!IsAllowed(url)) {
    LogWarning("Refusing to open the link \"" + url + "\": only http and https links are opened");
    return false;
  }
  OpenedList().push_back(url);
  const Engine* engine = Engine::CurrentOrNull();
  if (!engine || engine->headless()) {
    LogInfo("Link (not opened in a headless run): " + url);
    return true;
  }
  // The link is one argument of xdg-open; no shell ever sees it.
  std::string program = "xdg-open";
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    LogWarning("Cannot open the link " + url + ": xdg-open could not be started");
    return false;
  }
  // Waiting collects the finished child, which would otherwise stay a zombie; a thread does it so
  // the game doesn't stall.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

const std::vector<std::string>& Links::Opened() { return OpenedList(); }
void Links::ClearOpened() { OpenedList().clear(); }

}  // namespace platform
