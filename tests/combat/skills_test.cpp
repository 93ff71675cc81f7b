// The two skills: the grenade strike (aim by drag, the vehicle's salvo or the camera's one bullet, area
// damage on enemies only, the close and its cancels) and the sniper shot (the aim's round of the targets,
// the tap, the close). Bare-scene cases use the fight fixture's bullets and frames of 1/8 s; the last
// test plays the real game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/skills/grenade_skill.h"
#include "combat/skills/snipe.h"
#include "fight_support.h"
#include "level/level_game.h"
#include "platform/animation/animation.h"
#include "platform/presentation.h"
#include "ui/game_flow_popups.h"
#include "ui/overlay_popup.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

namespace combat_test {
namespace {

using game::GrenadeSkill;
using game::Snipe;
using game::UnitBase;
using platform::Vec2;
using platform::Vec3;

constexpr const char* kFire = "MainCanvas/GrenadePopup/Body/FireButton";

class SkillTest : public FightTest {
 protected:
  void WriteMore(const testing_support::DataCopy& d) const override {
    json barrels = json::array();
    json paths = json::array();
    for (int i = 0; i < 3; ++i) {
      barrels.push_back({{"name", "Barrel" + std::to_string(i)}, {"transform", {{"position", {i - 1, 1, 1}}}}});
      paths.push_back("Muzzle/Barrel" + std::to_string(i));
    }
    d.Write("Test/Car", {{"name", "Car"},
                         {"components", {{{"type", "OntosCar"}, {"_duration", 1.0}, {"_bulletPoints", paths},
                                          {"_muzzle", "Muzzle"}, {"_shakeDuration", 0.125}, {"_offset", 0.5}}}},
                         {"children", {{{"name", "Muzzle"}, {"children", barrels}}}}});
    auto strike = [&](const char* name, bool withCar) {
      json skill = {{"type", "GrenadeSkill"}, {"damage", 40}, {"_countShots", 4}, {"_layerMask", {"Ground"}},
                    {"_bulletType", "Grenade"}, {"_z", 10}, {"_speed", 8}};  // 8 x 1/8 s: the whole way in a frame
      if (withCar) skill["_ontosCarTemplate"] = "Test/Car";
      d.Write(name, {{"name", "Strike"}, {"components", {skill}}});
    };
    strike("Test/Strike", true);
    strike("Test/StrikeAlone", false);
    d.Write("Test/Snipe",
            {{"name", "Snipe"},
             {"components",
              {{{"type", "Snipe"}, {"damage", 30}, {"_followPoint", "#Transform"}, {"_vcam", "Scope#VirtualCamera"},
                {"_layerMask", {"EnemyUnit"}}, {"_animation", "#Animation"}, {"_raycastMask", {"EnemyUnit"}},
                {"_radius", 10}, {"_speed", 8}, {"_waiting", 1}},
               {{"type", "Animation"}, {"playAutomatically", false},
                {"clips", {{{"name", "Shot"}, {"length", 0.5}, {"tracks", {{{"path", ""}, {"scale", {{0, 1}, {0.5, 1}}}}}}}}}}}},
             {"children",
              {{{"name", "Scope"},
                {"components", {{{"type", "VirtualCamera"}, {"enabled", false}, {"priority", 20}, {"follow", "#Transform"},
                                 {"lookAt", "#Transform"}, {"followOffset", {0, 2, -6}}}}}}}}});
  }

  void SetUp() override {
    FightTest::SetUp();
    level_test::FlatGround({100, 1, 100});
    auto* cam = platform::GameObject::Create("MainCamera");
    cam->transform()->SetPosition({0, 20, -15});
    cam->transform()->LookAt({0, 0, 0});
    cam->AddComponent<platform::Camera>();
    ui_ = std::make_unique<game::UiFactory>(&assets_);
    game::AllServices::Container().RegisterSingle<game::IUiFactory>(ui_.get());
    ui_->GetStartPopup()->ClosePopup();
    bar()->OpenPopup();
    Step();
    platform::Haptics::SetDevice([this](platform::HapticType t) {
      if (t == platform::HapticType::Medium) mediums_.push_back(Now());
    });
  }
  void TearDown() override {
    game::AllServices::Container().RegisterSingle<game::IUiFactory>(nullptr);
    FightTest::TearDown();
    ui_.reset();
  }

  double Now() { return world().time().time; }
  game::OverlayPopup* bar() { return ui_->GetOverlayPopup(); }
  game::GrenadePopup* grenadePopup() { return ui_->GetGrenadePopup(); }
  game::SnipeSkillPopup* snipePopup() { return ui_->GetSnipePopup(); }
  template <class S>
  platform::Ref<S> Place(const char* path, const Vec3& at = {}) {
    auto* go = platform::Instantiate(*platform::Resources::RequireTemplate(path), at);
    go->transform()->SetForward({0, 0, 1});
    auto* s = go->GetComponent<S>();
    s->Construct();
    return platform::Ref<S>(s);
  }
  // The ground point seen at a screen point.
  Vec3 GroundAt(Vec2 screen) {
    const platform::Ray r = platform::Camera::main()->ScreenPointToRay(screen);
    return r.GetPoint(-r.origin.y / r.direction.y);
  }
  Vec2 OnScreen(const Vec3& p) { return Vec2(platform::Camera::main()->WorldToScreenPoint(p)); }

  std::unique_ptr<game::UiFactory> ui_;
  std::vector<double> mediums_;
};

TEST_F(SkillTest, AVehicleStrikeFiresItsSalvoBarrelByBarrelAndDamagesOnlyEnemiesAroundTheMarker) {
  auto* enemy = Spawn("Test/Enemy", {0, 0, 0});
  auto* farEnemy = Spawn("Test/Enemy", {8, 0, 0});
  auto* friendly = Spawn("Test/Friend", {1, 0, 0});
  auto strike = Place<GrenadeSkill>("Test/Strike");
  EXPECT_FALSE(bar()->IsOpen());
  EXPECT_TRUE(grenadePopup()->IsOpen());
  platform::Ref<game::OntosCar> car(strike->Car());
  ASSERT_TRUE(car);
  EXPECT_NEAR(car->transform()->Position().z, -15, 1e-4);
  Step(12);  // the one-second drive stops just short of 6 units behind the marker
  EXPECT_NEAR(car->transform()->Position().z, -6 - 9.0 / 8, 1e-3);

  std::vector<int> barrels;
  platform::Haptics::SetDevice([&](platform::HapticType t) {
    if (t != platform::HapticType::Medium) return;
    mediums_.push_back(Now());
    barrels.push_back(car->CurrentIndex());
  });
  ASSERT_TRUE(platform::ui::Click(engine(), kFire));
  const double click = Now();  // the click lands on the release frame, the last one stepped
  game::PublishMessage(nullptr, game::MessageType::MoveToNextPoint);  // fired: no longer cancels
  Step();
  EXPECT_TRUE(strike->IsShot());
  Step(3);  // 0.5 s after the click
  EXPECT_FALSE(strike);
  EXPECT_TRUE(bar()->IsOpen());
  EXPECT_FALSE(grenadePopup()->IsOpen());
  Step(20);

  // Timers end in the first frame at or after their time: 0.3, 0.8, 1.3, 1.8 s after the click.
  ASSERT_EQ(mediums_.size(), 4u);
  const double expected[] = {0.375, 0.875, 1.375, 1.875};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(mediums_[i] - click, expected[i], 1e-6) << i;
  EXPECT_EQ(barrels, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_LT(enemy->HP().Value(), 100);
  EXPECT_EQ(farEnemy->HP().Value(), 100);
  EXPECT_EQ(friendly->HP().Value(), 100);
  EXPECT_TRUE(car);  // the vehicle stays
}

TEST_F(SkillTest, TheMarkerFollowsTheDragNotTheFinger) {
  auto strike = Place<GrenadeSkill>("Test/StrikeAlone", {0, 0, 0});
  const Vec2 finger(100, 100);
  const Vec2 marker = OnScreen({0, 0, 0});
  engine().scripted().PointerDown(finger);
  Step(3);  // held still, far from the marker: it stays on the ground under its own screen position
  EXPECT_NEAR(glm::length(strike->transform()->Position()), 0, 0.05);

  engine().scripted().PointerMove(finger + Vec2(100, 0));
  Step();  // _speed x frame time is 1: the marker reaches the aimed ground point in one frame
  const Vec3 aimed = GroundAt(marker + Vec2(100, 0));
  EXPECT_NEAR(glm::distance(strike->transform()->Position(), aimed), 0, 0.05);
  EXPECT_GT(glm::distance(strike->transform()->Position(), GroundAt(finger + Vec2(100, 0))), 5);

  engine().scripted().PointerUp(finger + Vec2(100, 0));
  Step();
  engine().scripted().PointerDown({900, 900});  // a new touch starts from the marker where it is
  Step(2);
  EXPECT_NEAR(glm::distance(strike->transform()->Position(), aimed), 0, 0.05);
}

TEST_F(SkillTest, AStrikeWithoutVehicleSendsOneBulletFromTheCameraAndClosesAfterAFifthOfASecond) {
  auto* enemy = Spawn("Test/Enemy", {0, 0, 0});
  auto strike = Place<GrenadeSkill>("Test/StrikeAlone");
  Step(4);  // the popup's opening clip
  ASSERT_TRUE(platform::ui::Click(engine(), kFire));
  EXPECT_FALSE(strike->IsShot());
  EXPECT_EQ(mediums_.size(), 1u);
  Step(2);  // 0.2 s after the click
  EXPECT_FALSE(strike);
  EXPECT_TRUE(bar()->IsOpen());
  Step(8);
  EXPECT_EQ(enemy->HP().Value(), 60);  // one grenade of the skill's damage
}

TEST_F(SkillTest, AnArmedStrikeIsCancelledByTheNextMoveOrTheLevelsEnd) {
  struct Case {
    const char* what;
    bool levelEnd;
  } cases[] = {{"truck sets off", false}, {"level finished", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bar()->OpenPopup();
    auto strike = Place<GrenadeSkill>("Test/Strike");
    platform::Ref<game::OntosCar> car(strike->Car());
    Step();
    if (c.levelEnd) {
      bar()->ClosePopup();  // the bar closes itself at the level's end
      bus_.BroadcastLevelFinished();
    } else {
      game::PublishMessage(nullptr, game::MessageType::MoveToNextPoint);
    }
    Step();
    EXPECT_FALSE(strike);
    EXPECT_FALSE(grenadePopup()->IsOpen());
    // After the level's end the bar stays closed; otherwise the strike gives it back.
    EXPECT_EQ(bar()->IsOpen(), !c.levelEnd);
    platform::ui::Click(engine(), kFire);  // a late click reaches nobody
    Step(24);
    EXPECT_TRUE(mediums_.empty());  // the vehicle never fires
    EXPECT_TRUE(car);
  }
}

TEST_F(SkillTest, TheSniperVisitsTheLivingUnitsInTurnAndTheTapHitsTheOneInTheScope) {
  UnitBase* units[] = {Spawn("Test/Enemy", {-3, 0, 4}), Spawn("Test/Enemy", {0, 0, 5}), Spawn("Test/Enemy", {3, 0, 4})};
  auto* dead = Spawn("Test/Enemy", {1, 0, 2});
  dead->TakeDamage(1000);
  Spawn("Test/Enemy", {0, 0, 30});  // out of reach
  // The level's own view, where the main camera stands.
  auto* view = platform::GameObject::Create("LevelView");
  view->transform()->SetPositionAndRotation(platform::Camera::main()->transform()->Position(),
                                            platform::Camera::main()->transform()->Rotation());
  auto* levelView = view->AddComponent<platform::VirtualCamera>();
  Step();
  ASSERT_TRUE(levelView->IsLive());
  auto snipe = Place<Snipe>("Test/Snipe");
  ASSERT_EQ(snipe->Units().size(), 3u);
  EXPECT_TRUE(snipePopup()->IsOpen());
  EXPECT_EQ(snipePopup()->Target(), snipe->transform());
  // A weak handle: the scope goes with the skill's object.
  platform::Ref<platform::VirtualCamera> scope(
      snipe->gameObject()->transform()->Find("Scope")->gameObject()->GetComponent<platform::VirtualCamera>());
  EXPECT_TRUE(scope->enabled());

  // Each unit holds the aim for a little over `_waiting` (1 s: nine frames of 1/8 s), then the next.
  std::vector<int> visits;
  for (int f = 0; f < 35; ++f) {
    Step();
    if (visits.empty() || visits.back() != snipe->CurrentIndex()) visits.push_back(snipe->CurrentIndex());
  }
  EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_TRUE(scope->IsLive()) << "the scope is the view while the sniper aims";
  const UnitBase* target = snipe->Units()[snipe->CurrentIndex()].Get();
  EXPECT_NEAR(glm::distance(snipe->transform()->Position(), target->DamagePoint()->Position()), 0, 1e-3);

  engine().scripted().PointerDown({5, 5});  // any tap fires
  Step();
  engine().scripted().PointerUp({5, 5});
  EXPECT_TRUE(snipe->IsShot());
  EXPECT_TRUE(snipe->gameObject()->GetComponent<platform::Animation>()->IsPlaying("Shot"));
  EXPECT_EQ(mediums_.size(), 1u);
  for (const UnitBase* u : units) EXPECT_EQ(u->HP().Value(), u == target ? 70 : 100);

  Step(4);
  game::PublishMessage(nullptr, game::MessageType::MoveToNextPoint);  // after the shot: no change
  Step(2);
  EXPECT_TRUE(snipe);
  Step(1);  // 0.8 s after the shot
  EXPECT_FALSE(snipe);
  EXPECT_FALSE(snipePopup()->IsOpen());
  EXPECT_FALSE(scope);
  // Switched off before its object went: the view was the level's again in that very frame.
  EXPECT_TRUE(levelView->IsLive());
}

TEST_F(SkillTest, TheSniperClosesAtOnceWithNobodyInReachOrWhenTheTruckMovesOnBeforeTheShot) {
  {
    SCOPED_TRACE("nobody in reach");
    Spawn("Test/Friend", {0, 0, 3});  // not of the layers it looks for
    auto snipe = Place<Snipe>("Test/Snipe");
    EXPECT_FALSE(snipePopup()->IsOpen());
    Step();
    EXPECT_FALSE(snipe);
  }
  {
    SCOPED_TRACE("truck sets off");
    auto* enemy = Spawn("Test/Enemy", {0, 0, 4});
    auto snipe = Place<Snipe>("Test/Snipe");
    Step(2);
    game::PublishMessage(nullptr, game::MessageType::MoveToNextPoint);
    Step();
    EXPECT_FALSE(snipe);
    EXPECT_FALSE(snipePopup()->IsOpen());
    engine().scripted().PointerDown({5, 5});
    Step();
    EXPECT_EQ(enemy->HP().Value(), 100);
    EXPECT_TRUE(mediums_.empty());
  }
}

}  // namespace
}  // namespace combat_test
