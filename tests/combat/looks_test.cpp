// What a player sees of the fight: which side a unit is on and what kind it is, a shot's streak and
// the heal zone's ring.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "combat/ai/heal_place.h"
#include "combat/bullets/bullet_base.h"
#include "combat_fixture.h"
#include "platform/presentation.h"

using namespace game;
using platform::Vec3;

namespace {

// Instantiates real templates and judges them by what their renderers show: colours, part names,
// world boxes and, for the bullet and the heal ring, what is visible from step to step. Static
// looks are read straight after Instantiate at the origin, so world coordinates double as offsets
// from the model's own centre. Moving looks follow one order: change the state, call
// engine().Step(), then read the renderer. The two helpers serve the static tests, Parts for
// comparing shapes and PartBounds for measuring single pieces.
class LooksTest : public combat_test::UnitTest {
 protected:
  // Collects the names of the objects under Model that carry a MeshRenderer. Being a set, it
  // ignores order and repeats: two pieces of the same name count once, so kinds must differ in at
  // least one name. A unit without Model yields an empty set.
  static std::set<std::string> Parts(const platform::GameObject* unit) {
    std::set<std::string> names;
    if (const platform::Transform* model = unit->transform()->Find("Model"))
      for (const auto* r : model->gameObject()->GetComponentsInChildren<platform::MeshRenderer>())
        names.insert(r->gameObject()->name());
    return names;
  }
};

TEST_F(LooksTest, EachSideHasItsColourAndEachKindItsOwnShape) {
  std::map<std::string, std::set<std::string>> shapes;
  for (const char* folder : {"Units/Player", "Units/Enemy"})
    for (const auto* t : platform::Resources::LoadAllTemplates(folder)) {
      auto* unit = platform::Instantiate(*t, Vec3(0, 0, 0))->GetComponent<UnitBase>();
      ASSERT_NE(unit, nullptr) << t->path();
      // The main piece: a soldier's body, a vehicle's hull, a tower's legs.
      const platform::Renderer* body = nullptr;
      // There is no break, so if a unit had more than one of these parts the last one found would
      // be used. With none of them body stays null and the assertion below stops the test.
      for (const char* part : {"Model/Body", "Model/Hull", "Model/Legs"})
        if (const platform::Transform* p = unit->transform()->Find(part)) body = p->gameObject()->GetComponent<platform::Renderer>();
      ASSERT_NE(body, nullptr) << t->path();
      const platform::Color c = body->BaseColor();
      const bool player = unit->UnitClan() == Clan::Player;
      EXPECT_EQ(player, std::string(folder) == "Units/Player") << t->path();
      // Soldiers of the player's side are blue, the enemy's red; vehicles keep their paint and wear a
      // mark of their side.
      const platform::Transform* mark = unit->transform()->Find("Model/Mark");
      // A mark decides the side only for units that are not UnitSwat; a UnitSwat is judged by its
      // body colour even if it has a mark, and so is a unit without one.
      const platform::Color side = mark && !dynamic_cast<UnitSwat*>(unit) ? mark->gameObject()->GetComponent<platform::Renderer>()->BaseColor() : c;
      if (player) {
        EXPECT_GT(side.b, side.r + 0.15f) << t->path() << " should be blue";
      } else if (!dynamic_cast<Tower*>(unit)) {
        // The 0.15 margin keeps near-greys from passing: red 0.50 against blue 0.40 fails, since
        // 0.50 is not above 0.55. Towers outside the player's clan are exempt from the red check,
        // but a player's tower would still have to be blue.
        EXPECT_GT(side.r, side.b + 0.15f) << t->path() << " should be red";
      }
      shapes[t->path()] = Parts(unit->gameObject());
    }
  // No two kinds are built of the same pieces.
  for (auto a = shapes.begin(); a != shapes.end(); ++a)
    for (auto b = std::next(a); b != shapes.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " and " << b->first;
}

// The world box of a named part of a template's instance.
platform::Bounds PartBounds(const platform::GameObject* go, const char* part) {
  const platform::Transform* t = go->transform()->Find(part);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a missing part the caller goes on with default Bounds.
  EXPECT_NE(t, nullptr) << go->name() << " has no " << part;
  const auto* r = t ? t->gameObject()->GetComponent<platform::Renderer>() : nullptr;
  return r ? r->WorldBounds() : platform::Bounds{};
}

TEST_F(LooksTest, EveryFiguresHeadRestsOnItsBodyAndItsBodyStandsOnTheGround) {
  std::vector<const platform::Template*> figures;
  for (const char* folder : {"Units/Player", "Units/Enemy"})
    for (const auto* t : platform::Resources::LoadAllTemplates(folder)) figures.push_back(t);
  figures.push_back(platform::Resources::RequireTemplate("Props/Hostage"));
  int checked = 0;
  for (const auto* t : figures) {
    platform::GameObject* go = platform::Instantiate(*t, Vec3(0, 0, 0));
    // Vehicles and other figures without a head are skipped; the count after the loop keeps this
    // skip from hiding a soldier whose head went missing.
    if (!go->transform()->Find("Model/Head")) continue;
    const platform::Bounds body = PartBounds(go, "Model/Body"), head = PartBounds(go, "Model/Head");
    EXPECT_LT(body.min().y, 0.05f) << t->path() << ": the body floats above the ground";
    // Together with the next check this allows overlap but no gap: with a body top at 1.5, a head
    // from 1.4 to 1.8 passes, as its bottom is below 1.5 and its centre, 1.6, above.
    EXPECT_LE(head.min().y, body.max().y) << t->path() << ": a gap between head and body";
    EXPECT_GT(head.center.y, body.max().y) << t->path() << ": the head sits on top, not inside";
    ++checked;
  }
  EXPECT_EQ(checked, 8) << "seven soldier kinds and the hostage";
}

TEST_F(LooksTest, TheTrucksWheelsStandOutBesideItsBodyWithTreadAndSpokes) {
  platform::GameObject* truck = platform::Instantiate(*platform::Resources::RequireTemplate("Units/Truck"), Vec3(0, 0, 0));
  // The truck stands at x = 0, so the largest max().x of these parts is the half width to compare
  // the wheels with.
  float body_half_width = 0;
  for (const char* part : {"Model/Bed", "Model/Cab", "Model/BedRim"})
    body_half_width = std::max(body_half_width, PartBounds(truck, part).max().x);
  for (const char* wheel : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
    const std::string pose = std::string(wheel) + "/Pose/";
    const platform::Bounds tyre = PartBounds(truck, (pose + "Tyre").c_str());
    // Seen from above and behind, a good part of each tyre shows beside the body.
    EXPECT_GT(std::abs(tyre.center.x) + tyre.extents.x - body_half_width, 0.25f) << wheel;
    // The tread bars lie on the tyre's rim, each across it, so the wheel's turn shows from above.
    int bars = 0;
    // The trailing slash is cut off to find the Pose object itself, whose direct children are then
    // searched.
    for (const platform::Transform* part : truck->transform()->Find(pose.substr(0, pose.size() - 1))->Children()) {
      if (part->gameObject()->name().rfind("Tread", 0) != 0) continue;
      const Vec3 out = part->Position() - tyre.center;
      // Dropping x measures the distance from the axle in the wheel's own plane, wherever the bar
      // sits across the tyre.
      EXPECT_NEAR(glm::length(Vec3(0, out.y, out.z)), 0.5f, 0.01f) << wheel << " " << part->gameObject()->name();
      // The sign is ignored, so a bar may point towards or away from the axle.
      EXPECT_GT(std::abs(glm::dot(part->Up(), glm::normalize(Vec3(0, out.y, out.z)))), 0.99f) << "standing out of the rim";
      ++bars;
    }
    EXPECT_GE(bars, 6) << wheel;
    // The spokes lie on the outer face of the tyre.
    const platform::Bounds spoke = PartBounds(truck, (pose + "SpokeA").c_str());
    EXPECT_GT(std::abs(spoke.center.x), std::abs(tyre.center.x) + tyre.extents.x) << wheel;
  }
}

TEST_F(LooksTest, AShotIsAStreakAlongItsWayAndVanishesWhereItLands) {
  auto* bullet = platform::Instantiate(*platform::Resources::RequireTemplate("Combat/Bullets/Simple"), Vec3(0, 0, 0))
                     ->GetComponent<BulletBase>();
  ASSERT_NE(bullet, nullptr);
  bullet->gameObject()->SetActive(false);
  bullet->Construct(Vec3(0, 1, 0), BulletType::Simple, 10);
  // Activated only after Construct, so the bullet is never active without its values.
  bullet->gameObject()->SetActive(true);
  platform::Transform* model = bullet->transform()->Find("Model");
  ASSERT_NE(model, nullptr);
  engine().Step();
  EXPECT_FALSE(model->gameObject()->activeInHierarchy()) << "standing where it was placed";
  bullet->MoveTo(Vec3(0, 1, 12));
  int streaks = 0;
  // The second condition guarantees at least one step after MoveTo, even if the bullet does not
  // report flying yet.
  while (bullet->IsFlying() || streaks == 0) {
    const Vec3 before = bullet->transform()->Position();
    engine().Step();
    if (!bullet->IsFlying()) break;
    const Vec3 way = bullet->transform()->Position() - before;
    // A frame without movement has no direction to normalize, so it is neither checked nor
    // counted.
    if (glm::length(way) < 1e-3f) continue;
    ++streaks;
    EXPECT_TRUE(model->gameObject()->activeInHierarchy());
    EXPECT_GT(glm::dot(model->Forward(), glm::normalize(way)), 0.99f) << "along its way";
    EXPECT_GT(model->LocalScale().z, model->LocalScale().x * 3) << "longer than thick";
    // Ends the loop if the bullet never lands.
    ASSERT_LT(streaks, 200);
  }
  // Makes sure the checks in the loop really ran on several frames.
  EXPECT_GT(streaks, 3);
  engine().Step();
  EXPECT_FALSE(model->gameObject()->activeInHierarchy()) << "nothing left in the air where it landed";
}

TEST_F(LooksTest, TheHealZoneIsARingOnTheGroundWhileTheMedicHeals) {
  auto* medic = Spawn("Units/Player/Healer");
  auto* zone = medic->gameObject()->GetComponent<HealPlace>();
  const platform::Transform* ring = medic->transform()->Find("HealRing");
  ASSERT_TRUE(zone && ring);
  auto* line = ring->gameObject()->GetComponent<platform::LineRenderer>();
  ASSERT_NE(line, nullptr);
  engine().Step();
  EXPECT_FALSE(line->enabled());
  zone->StartHealing();
  engine().Step();
  EXPECT_TRUE(line->enabled());
  // As wide as the zone heals, lying on the ground around the medic.
  for (const Vec3& p : line->WorldPositions()) {
    // Height is zeroed on both points, so this is the horizontal radius alone: 3.95 to 4.05
    // passes.
    EXPECT_NEAR(glm::length(Vec3(p.x, 0, p.z) - Vec3(medic->transform()->Position().x, 0, medic->transform()->Position().z)), 4.f, 0.05f);
    EXPECT_LT(p.y - medic->transform()->Position().y, 0.2f);
  }
  zone->StopHealing();
  engine().Step();
  EXPECT_FALSE(line->enabled());
}

}  // namespace
