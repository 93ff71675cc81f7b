// The data checks of levels, the truck and the unit items: each fault is reported with its file.
#include "level_game.h"

namespace {

// Damages a private copy of the game's data in one chosen way and checks which problems the
// validator reports. Each test passes a change to ProblemsAfter, which applies it, points the
// resources at the copy and returns the validator's messages. Mentions then looks for the file and
// the complaint within a single message. The undamaged copy must give no messages, and the tests
// that expect an exact number of errors depend on that.
class LevelData : public testing_support::GameTest {
 protected:
  std::string ResourceRoot() const override { return data_.Root(); }
  // The problems found after `change` was made to the copy of the bundled data.
  std::vector<std::string> ProblemsAfter(const std::function<void(testing_support::DataCopy&)>& change) {
    // The edit comes first, so the validation below sees the changed files.
    change(data_);
    platform::Resources::SetRoot(data_.Root());
    return platform::ValidateAllData();
  }
  static bool Mentions(const std::vector<std::string>& errors, const std::string& a, const std::string& b) {
    for (const auto& e : errors)
      if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
    return false;
  }
  // The test's name is part of the copy's name, which keeps tests run in parallel from changing
  // each other's data.
  testing_support::DataCopy data_{"level-data-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// The guards of the first stop point of a level: the "children" of its entry in Points.
nlohmann::json& Guards(nlohmann::json& level, int point = 0) {
  // The result refers into the level passed in, so assigning to it edits that level in place. The
  // index counts from 0: point 1 is the one reported as "Point2".
  for (auto& child : level["children"])
    if (child["name"] == "Points") return child["children"][point]["children"];
  throw std::runtime_error("no Points in the level");
}

TEST_F(LevelData, TheBundledDataIsClean) {
  const auto errors = ProblemsAfter([](testing_support::DataCopy&) {});
  EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
}

TEST_F(LevelData, AStopPointWithoutUnitsIsRefusedInALevelWithoutATutorial) {
  const auto errors = ProblemsAfter([](testing_support::DataCopy& d) {
    auto level = d.Read("Levels/Level2");
    Guards(level, 1) = nlohmann::json::array();
    d.Write("Levels/Level2", level);
  });
  EXPECT_TRUE(Mentions(errors, "Levels/Level2.json", "the stop point \"Point2\" has no unit")) << testing::PrintToString(errors);
  // An exact count shows that the emptied point causes no further complaints.
  EXPECT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
}

// The tutorial's component, or a stand-in of the same name until the tutorial exists.
TEST_F(LevelData, ALevelWithATutorialMayHaveStopPointsWithoutUnits) {
  const auto errors = ProblemsAfter([](testing_support::DataCopy& d) {
    auto level = d.Read("Levels/Level0");
    Guards(level, 1) = nlohmann::json::array();
    // This added child is what makes the emptied stop point acceptable; the same edit without it
    // is an error in the test above.
    level["children"].push_back({{"name", "Tutor"}, {"components", {{{"type", "TutorMain"}}}}});
    d.Write("Levels/Level0", level);
  });
  EXPECT_FALSE(Mentions(errors, "Levels/Level0.json", "")) << testing::PrintToString(errors);
}

TEST_F(LevelData, LevelsAreNamedWithoutGapsAndCarryTheirParts) {
  const auto errors = ProblemsAfter([](testing_support::DataCopy& d) {
    auto level = d.Read("Levels/Level3");
    // The level is already in memory and is written back as Level9, which leaves a gap at 3.
    std::filesystem::remove(std::filesystem::path(d.Root()) / "Levels/Level3.json");
    level["components"][0].erase("_finishPoint");
    // Erasing by index moves later components down, so edits that rely on positions in this array
    // belong before it.
    level["components"].erase(2);  // the navigation surface
    for (auto& child : level["children"])
      if (child["name"] == "Track") child["children"][1]["components"][1]["_maxDistance"] = 0;
    d.Write("Levels/Level9", level);
  });
  // The gap is reported under the missing name and the other faults under the new one, so one pass
  // collects them all.
  EXPECT_TRUE(Mentions(errors, "Levels/Level3.json", "must be named Level0 to Level6")) << testing::PrintToString(errors);
  EXPECT_TRUE(Mentions(errors, "Levels/Level9.json", "_finishPoint is not set"));
  EXPECT_TRUE(Mentions(errors, "Levels/Level9.json", "has no NavMeshSurface"));
  EXPECT_TRUE(Mentions(errors, "Levels/Level9.json", "_maxDistance must be above 0"));
}

TEST_F(LevelData, TheTruckNeedsItsPointsAndTheUnitItemsTheirKindOfUnit) {
  const auto errors = ProblemsAfter([](testing_support::DataCopy& d) {
    auto truck = d.Read("Units/Truck");
    truck["components"][2]["_spawnPoints"] = nlohmann::json::array();
    d.Write("Units/Truck", truck);
    auto healer = d.Read("Supports/Healer");
    // A support item now points to a soldier's template. The error names the template's file,
    // Newbie.json, not the item's.
    healer["_template"] = "Units/Player/Newbie";
    d.Write("Supports/Healer", healer);
  });
  EXPECT_TRUE(Mentions(errors, "Units/Truck.json", "_spawnPoints needs at least one point")) << testing::PrintToString(errors);
  EXPECT_TRUE(Mentions(errors, "Units/Player/Newbie.json", "units in \"Supports\" are of _unitType \"Support\""));
  // One error for each of the two edits, and none besides.
  EXPECT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
}

}  // namespace
