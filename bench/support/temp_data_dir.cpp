// Linked into every benchmark: the run gets its own temporary data folder, made before main and
// removed at exit, so a benchmark never writes the preference store or the SDK's files into the
// player's own data folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/data_dir.h"

namespace {

class TempDataDir {
 public:
  TempDataDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "convoy-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::fprintf(stderr, "cannot make a data folder for the benchmark under %s\n", tmpl.c_str());
      std::exit(1);
    }
    dir_ = tmpl;
    platform::SetDataDir(dir_);
  }
  ~TempDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

const TempDataDir dataDir;

}  // namespace
