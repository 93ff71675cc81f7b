/*
 * Chooses, creates and remembers the data folder and builds file paths inside it. An empty stored
 * path means none was chosen, so DataDir fills in the default on first use and a later SetDataDir
 * still replaces it.
 */
#include "platform/core/data_dir.h"

#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {
std::string& Dir() {
  static std::string d;
  return d;
}
}  // namespace

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/convoy";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/convoy";
  return ".convoy";
}

bool PrepareDataDir(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Success is judged by the folder being there, so an existing one passes and a plain file at
  // that path fails.
  if (!std::filesystem::is_directory(dir, ec)) {
    if (error) *error = "cannot create the data folder " + dir + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

void SetDataDir(const std::string& dir) { Dir() = dir; }

const std::string& DataDir() {
  if (Dir().empty()) Dir() = DefaultDataDir();
  return Dir();
}

std::string DataFile(const std::string& name) {
  if (!name.empty() && name.front() == '/') return DataDir() + name;
  return DataDir() + "/" + name;
}

}  // namespace platform
