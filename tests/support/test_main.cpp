#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/data_dir.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  platform::log::SetQuiet(true);
  // Tests wipe the preference store and write the SDK's files: never in the player's own data folder.
  std::string tmpl = (std::filesystem::temp_directory_path() / "convoy-tests-XXXXXX").string();
  const char* dir = mkdtemp(tmpl.data());
  if (!dir) {
    std::fprintf(stderr, "cannot make a data folder for the tests under %s\n", tmpl.c_str());
    return 1;
  }
  platform::SetDataDir(dir);
  const int rc = RUN_ALL_TESTS();
  platform::PrefStore::Main().Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
