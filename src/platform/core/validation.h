// Checks of the bundled data beyond the per-file field checks (levels, cross-file rules). Parts of the
// game register one with CONVOY_DATA_CHECK; tools/validate-data runs them all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace platform {

struct DataCheck {
  std::string name;
  // Appends "file: /json/path: message" for every problem found.
  std::function<void(std::vector<std::string>& errors)> run;
};

void RegisterDataCheck(DataCheck check);
const std::vector<DataCheck>& DataChecks();

// Checks every file under the resource root and runs every registered check.
std::vector<std::string> ValidateAllData();

}  // namespace platform

#define CONVOY_DATA_CHECK(NAME, FN)                                                             \
  [[maybe_unused]] static const bool CONVOY_CONCAT(convoy_check_, __COUNTER__) = [] {          \
    ::platform::RegisterDataCheck({NAME, FN});                                                  \
    return true;                                                                                \
  }()
