// Opening web links in the user's browser. Only well-formed http:// and https:// links are opened,
// and never through a shell: with a window, `xdg-open` is started directly with the link as its one
// argument; headless runs (and tests) only record the link.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Links {
 public:
  // False (with a warning in the log) for a link that is refused or cannot be handed on.
  static bool Open(const std::string& url);
  // Whether `url` is one Open() accepts: http or https, a host, no spaces or control characters.
  static bool IsAllowed(const std::string& url);
  // Links handed to Open() and accepted in this process, oldest first.
  static const std::vector<std::string>& Opened();
  static void ClearOpened();
};

}  // namespace platform
