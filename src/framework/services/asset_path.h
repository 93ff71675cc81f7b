// The fixed resource paths of the game.
#pragma once

namespace game::AssetPath {

// Paths carry no file extension; Resources::FileOf turns one into the file that an error message
// names.
inline constexpr const char* LevelsPath = "Levels";
// The data check reports an error unless a GameSettings loads from here.
inline constexpr const char* GameSettingsPath = "Settings/GameSettings";
inline constexpr const char* StartPopupPath = "UI/Popups/StartPopup";
inline constexpr const char* OverlayPopupPath = "UI/Popups/OverlayPopup";
inline constexpr const char* WinPopupPath = "UI/Popups/WinPopup";
inline constexpr const char* LosePopupPath = "UI/Popups/LosePopup";
inline constexpr const char* SnipePopupPath = "UI/Popups/SnipeSkillPopup";
inline constexpr const char* GrenadePopupPath = "UI/Popups/GrenadePopup";
inline constexpr const char* UpgradePopupPath = "UI/Popups/UpgradePopup";
inline constexpr const char* TutorPopup = "UI/Popups/TutorPopup";
inline constexpr const char* MainCanvasPath = "UI/MainCanvas";
// Items here and under SupportsPath must be UnitSettings. They share one set of names with the
// skill and ultimate items, so a name used in one place is taken in the others.
inline constexpr const char* SoldiersPath = "Soldiers";
inline constexpr const char* SupportsPath = "Supports";
inline constexpr const char* SkillsPath = "Skills";
// Checked like the three item folders above: exactly one item found under it must be selected by
// default.
inline constexpr const char* UltimatePath = "Ultimate/Ultimate";
inline constexpr const char* BulletsPath = "Bullets";
inline constexpr const char* CashMove = "UI/MoveCash";
inline constexpr const char* CardMove = "UI/MoveCard";

}  // namespace game::AssetPath
