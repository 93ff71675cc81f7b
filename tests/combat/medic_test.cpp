// The healer: its heal zone's passes and ticks, and its brain choosing, reaching and healing a patient.
#include "combat/ai/ai_medic_controller.h"
#include "combat/ai/heal_place.h"
#include "fight_support.h"

using namespace game;
using platform::Vec3;

namespace {

// Runs heal passes and heal periods on dummy units with 100 hit points, then lets a real healer
// template treat them. The zone tests call HealPlace directly; the controller tests report a
// patient through OnTriggered and let time pass until the distance test starts a period. Two
// values matter throughout: HP() is the shown figure that healing raises, while CurrentHP() is the
// working figure that damage is taken from. The controller and its zone also keep separate healing
// states, which can differ after the medic's death.
class MedicTest : public combat_test::UnitTest {
 protected:
  // The test templates are written into this fixture's own copy of the data, and the copy's root
  // is returned so that they load by path like the rest.
  std::string ResourceRoot() const override {
    data_.Write("Test/Friend", combat_test::DummyTemplate("Soldier", "PlayerUnit", "Player"));
    data_.Write("Test/Truck", combat_test::DummyTemplate("Truck", "Truck", "Player"));
    // The power is a share, not a number of points: 0.1 of a soldier's 100 gives 10 a pass.
    auto zone = [&](const char* name, float power) {
      data_.Write(name, {{"name", "Zone"},
                         {"components", {{{"type", "HealPlace"}, {"_layerMask", {"PlayerUnit", "Truck"}}, {"_radius", 3},
                                          {"_healCooldown", 1}, {"_healPower", power}}}}});
    };
    zone("Test/Zone", 0.1f);
    zone("Test/WeakZone", 0.005f);  // 0.5 hit points a pass: nothing
    return data_.Root();
  }
  UnitBase* Hurt(const char* path, Vec3 at, int damage) {
    UnitBase* u = Spawn(path, at);
    u->TakeDamage(damage);
    return u;
  }
  // Mutable because ResourceRoot() is const and still has to write templates into the copy.
  mutable testing_support::DataCopy data_{"medic"};
};

TEST_F(MedicTest, AHealPassRaisesTheShownHitPointsOfLiveUnitsInTheZoneOnly) {
  auto* zone = Spawn<HealPlace>("Test/Zone");
  // At 40 m the two zones of radius 3 cannot overlap, so no unit gets healing from both.
  auto* weak = Spawn<HealPlace>("Test/WeakZone", {40, 0, 0});
  UnitBase* nearlyFull = Hurt("Test/Friend", {1, 0, 0}, 5);
  UnitBase* half = Hurt("Test/Friend", {-1, 0, 1}, 50);
  UnitBase* dead = Hurt("Test/Friend", {0, 0, -1}, 100);
  UnitBase* truck = Hurt("Test/Truck", {0, 0, 2}, 30);
  UnitBase* away = Hurt("Test/Friend", {10, 0, 0}, 50);
  UnitBase* byWeak = Hurt("Test/Friend", {41, 0, 0}, 50);
  Frames(1);
  zone->OverlapUnits();
  weak->OverlapUnits();
  // 95 + 10 would be 105, so the pass stops at 100.
  EXPECT_EQ(nearlyFull->HP().Value(), 100) << "limited to maxHP";
  EXPECT_EQ(nearlyFull->CurrentHP(), 95) << "the working hit points stay";
  EXPECT_EQ(half->HP().Value(), 60);
  EXPECT_EQ(dead->HP().Value(), 0);
  // The truck stands 2 m away, inside the radius, and the zone's mask names its layer, yet a pass
  // leaves it at 70.
  EXPECT_EQ(truck->HP().Value(), 70);
  EXPECT_EQ(away->HP().Value(), 50);
  EXPECT_EQ(byWeak->HP().Value(), 50) << "a share below one hit point heals nothing";

  half->TakeDamage(10);
  // The pass had shown 60, but the working value was still 50, so a hit of 10 gives 40 and not 50.
  EXPECT_EQ(half->HP().Value(), 40) << "the next hit starts from the working hit points";
}

TEST_F(MedicTest, AHealPeriodTicksOncePerCooldownOfPhysicsTime) {
  auto* zone = Spawn<HealPlace>("Test/Zone");
  UnitBase* friendly = Hurt("Test/Friend", {1, 0, 0}, 90);
  zone->StartHealing();
  EXPECT_TRUE(zone->IsHealing());
  // The extra 0.01 s carries the run just past the third one-second tick.
  RunFor(3.01);
  zone->StopHealing();
  EXPECT_FALSE(zone->IsHealing());
  // Starting at 10 with 10 a tick, the tolerance accepts 30 to 50, that is two to four ticks.
  EXPECT_NEAR(friendly->HP().Value(), 10 + 30, 10) << "three ticks, give or take one";
  const int after = friendly->HP().Value();
  RunFor(2);
  EXPECT_EQ(friendly->HP().Value(), after) << "no ticks outside a period";
}

TEST_F(MedicTest, TheMedicHealsAPatientWithinReachAndKeepsItWhileHealing) {
  auto* medic = Spawn<AIMedicController>("Units/Player/Healer");
  auto* zone = medic->gameObject()->GetComponent<HealPlace>();
  UnitBase* patient = Hurt("Test/Friend", {2, 0, 0}, 60);  // exactly the reach of 2 m
  UnitBase* other = Hurt("Test/Friend", {0, 0, 3}, 10);
  medic->OnTriggered(patient);
  EXPECT_EQ(medic->Target(), patient);
  EXPECT_FALSE(medic->IsHealing()) << "the first distance test comes 0.5 s after enabling";
  // Just past the 0.5 s distance test, which finds the patient in reach and starts the period.
  RunFor(0.55);
  ASSERT_TRUE(medic->IsHealing());
  EXPECT_TRUE(zone->IsHealing());

  medic->OnTriggered(other);
  EXPECT_EQ(medic->Target(), patient) << "a live patient is kept during a heal period";
  RunFor(1.1);
  // The patient was left at 40 by the first hit, so anything above that proves a heal pass has
  // reached it.
  EXPECT_GT(patient->HP().Value(), 40);

  // Healing did not raise the working hit points, so 100 damage is sure to kill however much was
  // shown.
  patient->TakeDamage(100);
  medic->OnTriggered(other);
  EXPECT_EQ(medic->Target(), other) << "a dead patient is replaced";

  medic->gameObject()->GetComponent<UnitBase>()->TakeDamage(1000);
  Frames(1);
  // The two states part here: the zone stops with its owner, while the controller still reports
  // healing until its timer runs out.
  EXPECT_FALSE(zone->IsHealing()) << "its death stops the zone at once";
  EXPECT_TRUE(medic->IsHealing()) << "the period's own timer ends it";
  RunFor(2);
  EXPECT_FALSE(medic->IsHealing());
}

TEST_F(MedicTest, ADeadMedicTakesNoPatientAndHealsNoMoreUntilItIsRevived) {
  auto* medic = Spawn<AIMedicController>("Units/Player/Healer");
  auto* zone = medic->gameObject()->GetComponent<HealPlace>();
  auto* self = medic->gameObject()->GetComponent<UnitBase>();
  UnitBase* patient = Hurt("Test/Friend", {1, 0, 0}, 60);
  self->TakeDamage(1000);
  // The medic gets a frame to notice its own death before the patient is reported.
  Frames(1);
  medic->OnTriggered(patient);
  EXPECT_EQ(medic->Target(), nullptr) << "the report goes unheard";
  // Long enough for several of the 0.5 s waits, so a late start of healing would show up as well.
  RunFor(2.1);
  EXPECT_FALSE(medic->IsHealing());
  EXPECT_FALSE(zone->IsHealing());
  EXPECT_EQ(patient->HP().Value(), 40);

  self->Construct(Clan::Player);  // handed out again by its pool
  // The patient has to be reported again, because the report made while the medic was dead was not
  // kept.
  medic->OnTriggered(patient);
  EXPECT_EQ(medic->Target(), patient);
  RunFor(0.55);
  EXPECT_TRUE(medic->IsHealing());
}

}  // namespace
