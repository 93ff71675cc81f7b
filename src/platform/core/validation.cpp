/*
 * Keeps one shared list of data checks and runs it in two ways. The full pass checks the files
 * under the resource root, then runs the checks flagged for the validator, and returns the
 * problems. The start pass runs just those flagged for start and throws if they report anything.
 */
#include "platform/core/validation.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/resources.h"

namespace platform {

namespace {
// Built on first call, so static initialisers in other files can register in whatever order they
// run; never deleted, so it outlives static destruction.
std::vector<DataCheck>& Checks() {
  static std::vector<DataCheck>* c = new std::vector<DataCheck>();
  return *c;
}
}  // namespace

void RegisterDataCheck(DataCheck check) { Checks().push_back(std::move(check)); }
const std::vector<DataCheck>& DataChecks() { return Checks(); }

std::vector<std::string> ValidateAllData() {
  std::vector<std::string> errors;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = Resources::Root();
  if (!fs::is_directory(root, ec)) return {root.string() + ": not a folder"};
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    // Whatever bears a data file's name is checked: a folder or a pipe there is refused (unopened),
    // and a folder of that name is not searched.
    if (it->path().extension() == ".json") {
      std::error_code kind;
      if (it->is_directory(kind)) it.disable_recursion_pending();
      // For example, levels/one.json under the root becomes levels/one.
      paths.push_back(fs::relative(it->path(), root).replace_extension().generic_string());
    }
  // Directory iteration order is unspecified; sorting keeps the per-file errors in a stable order.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    if (!Resources::IsValidPath(p)) {
      errors.push_back(Resources::FileOf(p) + ": file name is not a valid resource path");
      continue;
    }
    auto e = Resources::Check(p);
    errors.insert(errors.end(), e.begin(), e.end());
  }
  for (const auto& c : Checks())
    if (c.in_validator) c.run(errors);
  return errors;
}

void RequireStartData() {
  std::vector<std::string> errors;
  for (const auto& c : Checks())
    if (c.at_start) c.run(errors);
  if (errors.empty()) return;
  std::string msg;
  // Errors "a" and "b" give "a\nb", with no leading newline.
  for (const auto& e : errors) msg += (msg.empty() ? "" : "\n") + e;
  throw DataError(msg);
}

}  // namespace platform
