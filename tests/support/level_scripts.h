// Pieces of scripts for the built game, as a player would play: they join into whole runs.
#pragma once

namespace testing_support::scripts {

// The curtain lifts 0.5 s after the level is ready; the start button, then play begins.
inline constexpr const char* kStartLevel = R"(wait 1.5
click MainCanvas/StartPopup/Body/StartButton
wait 1.5
)";
// The upgrade screen from the start screen, with 5000 coins from the developer key G.
inline constexpr const char* kOpenUpgradesWithCoins = R"(wait 1.5
click MainCanvas/StartPopup/Body/UpgradesButton
wait 1
key G
frames 1
)";
inline constexpr const char* kGo = R"(click MainCanvas/UpgradePopup/Body/GoButton
wait 1.5
)";
// The developer key R fires the finish; the win popup opens 1.7 s after the win notice.
inline constexpr const char* kWinAtOnce = R"(key R
frames 1
key R
wait 2.5
)";
inline constexpr const char* kNextLevel = R"(click MainCanvas/WinPopup/Body/NextButton
wait 2
quit
)";

}  // namespace testing_support::scripts
