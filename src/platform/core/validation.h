// Checks of the bundled data beyond the per-file field checks (levels, cross-file rules). Parts of the
// game register one with CONVOY_DATA_CHECK; tools/validate-data runs them all. Those of what the game
// cannot play without at all (CONVOY_START_DATA_CHECK) also run when it starts, which refuses the data
// then instead of running on into a game that cannot be won.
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
  bool in_validator = true;
  bool at_start = false;
};

void RegisterDataCheck(DataCheck check);
const std::vector<DataCheck>& DataChecks();

// Checks every file under the resource root and runs every registered check.
std::vector<std::string> ValidateAllData();
// Runs the checks of what the game cannot start without; a DataError names every problem found.
void RequireStartData();

}  // namespace platform

#define CONVOY_REGISTER_DATA_CHECK(NAME, FN, IN_VALIDATOR, AT_START)                          \
  [[maybe_unused]] static const bool CONVOY_CONCAT(convoy_check_, __COUNTER__) = [] {          \
    ::platform::RegisterDataCheck({NAME, FN, IN_VALIDATOR, AT_START});                          \
    return true;                                                                                \
  }()
#define CONVOY_DATA_CHECK(NAME, FN) CONVOY_REGISTER_DATA_CHECK(NAME, FN, true, false)
#define CONVOY_START_DATA_CHECK(NAME, FN) CONVOY_REGISTER_DATA_CHECK(NAME, FN, true, true)
// At start only: what the validator finds by its own checks of every file.
#define CONVOY_START_ONLY_DATA_CHECK(NAME, FN) CONVOY_REGISTER_DATA_CHECK(NAME, FN, false, true)
