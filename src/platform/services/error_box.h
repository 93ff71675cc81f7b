// A last word to a player who started the game from a desktop, where no one reads the log: a
// message box saying why the game has to close.
#pragma once

#include <string>

namespace platform {

// Shows `text` in a message box and waits for the player to close it; false when no box could be
// shown (no display). It blocks, so only a run with a player at the window should call it.
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace platform
