// The data folder: $XDG_DATA_HOME/convoy, else ~/.local/share/convoy, or the --data-dir given. It holds
// prefs.sqlite, the SDK's files, convoy.log and the stand-ins' trace.
#pragma once

#include <string>

namespace platform {

std::string DefaultDataDir();
// Creates the folder if needed; false (with the reason) if it cannot be used.
bool PrepareDataDir(const std::string& dir, std::string* error);
void SetDataDir(const std::string& dir);
const std::string& DataDir();
// A file in the data folder; `name` may start with '/' as the SDK's names do ("/identifier.uid").
std::string DataFile(const std::string& name);

}  // namespace platform
