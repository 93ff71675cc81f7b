// Stop points, the finish and the track leader on a proving ground: a flat ground, the real truck
// driving after a fixed target straight ahead, and the real point, finish and unit templates.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "level_game.h"

using namespace game;
using platform::Vec3;

namespace {

// The truck drives along +Z towards a target at z = 250, so a point or finish placed at x = 0 lies
// in its way. The ground reaches from z = -50 to 250.
class ProvingGround : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    level_test::FlatGround({100, 1, 300}, {0, 0, 100});
    target_ = platform::GameObject::Create("Target")->transform();
    target_->SetPosition({0, 0, 250});
  }
  // The position is local: relative to the parent when there is one, otherwise a place in the
  // world.
  platform::GameObject* Place(const char* path, const Vec3& at, platform::Transform* parent = nullptr) {
    platform::GameObject* go = platform::Instantiate(*platform::Resources::RequireTemplate(path), parent);
    go->transform()->SetLocalPosition(at);
    return go;
  }
  // A stop point at z with guards at the given local positions (placed before the point starts).
  TrackPoint* Point(float z, std::vector<Vec3> guards) {
    // No frame runs between making the point and its guards, so they are in place when it starts.
    // Tests play a frame before they read Units(). A guard at (-3, 0, 10) of a point at z = 20
    // stands at z = 30 in the world.
    TrackPoint* p = Place("Track/StopPoint", {0, 0, z})->GetComponent<TrackPoint>();
    for (const Vec3& g : guards) Place("Units/Enemy/Swat", g, p->transform());
    return p;
  }
  // The truck has its target but stands still until a test calls StartMove.
  void SpawnTruck(float z = 0) {
    truck_ = Place("Units/Truck", {0, 0, z})->GetComponent<TruckUnit>();
    mover_ = truck_->gameObject()->GetComponent<TruckMover>();
    mover_->SetFollowTarget(target_);
  }
  platform::VirtualCamera* Camera(TrackPoint* p) {
    return p->transform()->Find("Camera")->gameObject()->GetComponent<platform::VirtualCamera>();
  }
  // Returns the member list itself, which goes on filling after the call. Messages published
  // before the call are missing from it, and some tests rely on that.
  std::vector<MessageType>& Record() {
    recording_ = platform::MessageBroker::Default().Receive<UniMessage>(
        [this](const UniMessage& m) { messages_.push_back(m.MessageType()); });
    return messages_;
  }
  static bool Has(const std::vector<MessageType>& v, MessageType t) { return std::find(v.begin(), v.end(), t) != v.end(); }

  platform::Transform* target_ = nullptr;
  TruckUnit* truck_ = nullptr;
  TruckMover* mover_ = nullptr;
  std::vector<MessageType> messages_;
  platform::Subscription recording_;
};

class StopPoint : public ProvingGround {};

// Checks the order twice: `seen` holds the events and messages with the state of camera and truck
// at each, and the log file shows where the point's state changes fall between them.
TEST_F(StopPoint, ArrivalAndClearingComeInTheirOrder) {
  // The process id keeps test processes that run side by side out of each other's log.
  const auto dir = std::filesystem::temp_directory_path() / ("convoy-point-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  platform::log::Init(dir.string(), true);
  TrackPoint* point = Point(20, {{-3, 0, 10}, {3, 0, 12}});
  SpawnTruck();
  std::vector<std::string> seen;
  // Writes to the list and to the log, so that the test's own marks stand among the game's lines
  // in the order in which they happened.
  auto note = [&](const std::string& what) {
    seen.push_back(what);
    platform::LogInfo("[seen] " + what);
  };
  point->OnTruckInPoint.Subscribe([&] { note("OnTruckInPoint"); });
  // Camera and truck are read inside the handler, at the moment of the message. Read after the
  // frame, both would already show the end of the arrival.
  auto probe = platform::MessageBroker::Default().Receive<UniMessage>([&](const UniMessage& m) {
    note(std::string(platform::EnumName(m.MessageType())) + (Camera(point)->enabled() ? " camera on" : " camera off") +
         (mover_->IsMoving().Value() ? " driving" : " stopping"));
  });
  Frames(1);
  EXPECT_EQ(point->Units().size(), 2u);
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return point->IsReached(); }, 10));
  // On EnterToPoint the camera is still off and the truck still drives. Both have changed by the
  // time the wait returns, so they are switched after the message.
  EXPECT_EQ(seen, (std::vector<std::string>{"OnTruckInPoint", "EnterToPoint camera off driving"}));
  EXPECT_TRUE(Camera(point)->enabled());
  EXPECT_FALSE(mover_->IsMoving().Value()) << "the truck is stopped last";
  RunFor(2);
  EXPECT_FALSE(point->IsCleared());
  seen.clear();
  point->Units()[0]->TakeDamage(1000);
  // No frame is played between the damage and this check: the messages are delivered inside
  // TakeDamage. The same holds for the second guard, whose death also clears the point.
  EXPECT_EQ(seen, (std::vector<std::string>{"UnitDie camera on stopping"})) << "one guard still stands";
  point->Units()[1]->TakeDamage(1000);
  EXPECT_EQ(seen, (std::vector<std::string>{"UnitDie camera on stopping", "UnitDie camera on stopping",
                                            "ExitFromPoint camera on stopping", "PointClear camera on stopping"}));
  EXPECT_FALSE(Camera(point)->enabled());
  EXPECT_TRUE(point->IsCleared());
  probe.Dispose();

  // The log is closed before it is read, so that its last lines are in the file.
  platform::log::Shutdown();
  std::ifstream in(dir / "convoy.log");
  std::vector<std::string> lines;
  // Each matching line is cut down to its key, so whatever else the log writes on it does not
  // matter to the comparison.
  for (std::string l; std::getline(in, l);)
    for (const char* key : {"[seen] OnTruckInPoint", "Enter state", "[seen] EnterToPoint", "Ready state", "Exit state",
                            "[seen] ExitFromPoint", "[seen] PointClear"})
      if (l.find(key) != std::string::npos) lines.push_back(key);
  std::filesystem::remove_all(dir);
  platform::log::SetQuiet(true);
  EXPECT_EQ(lines, (std::vector<std::string>{"[seen] OnTruckInPoint", "Enter state", "[seen] EnterToPoint", "Ready state",
                                             "Exit state", "[seen] ExitFromPoint", "[seen] PointClear"}));
}

TEST_F(StopPoint, GuardsThatFellBeforeTheTruckCameReleaseItOnArrival) {
  TrackPoint* point = Point(20, {{-3, 0, 10}, {3, 0, 12}});
  SpawnTruck();
  Frames(1);
  for (auto& u : point->Units()) u->TakeDamage(1000);
  // Recording starts after the guards have died, so their UnitDie messages are not in the list and
  // the expected one holds only what the arrival sets off.
  auto& messages = Record();
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return point->IsReached(); }, 10));
  // The point clears with no UnitDie after the arrival, so it has to look at its guards when the
  // truck enters and not only when a unit dies.
  EXPECT_EQ(messages, (std::vector<MessageType>{MessageType::EnterToPoint, MessageType::ExitFromPoint, MessageType::PointClear}));
  EXPECT_TRUE(point->IsCleared());
  EXPECT_FALSE(mover_->IsMoving().Value()) << "it was stopped first";
  EXPECT_FALSE(Camera(point)->enabled());
}

TEST_F(StopPoint, APointWithoutUnitsWaitsForTheNextUnitDieFromAnywhere) {
  TrackPoint* point = Point(20, {});
  SpawnTruck();
  Frames(1);
  auto& messages = Record();
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return point->IsReached(); }, 10));
  // Waits to show that an empty list of guards does not clear the point by itself, although no
  // guard is left standing.
  RunFor(3);
  EXPECT_FALSE(point->IsCleared());
  EXPECT_EQ(messages, std::vector<MessageType>{MessageType::EnterToPoint});
  PublishMessage(nullptr, MessageType::UnitDie);  // as the tutorial does
  EXPECT_TRUE(point->IsCleared());
  EXPECT_TRUE(Has(messages, MessageType::PointClear));
}

TEST_F(StopPoint, TheDeathOfSomeOtherUnitDoesNotReleaseAGuardedPoint) {
  TrackPoint* point = Point(20, {{0, 0, 12}});
  TrackPoint* later = Point(80, {{0, 0, 12}});
  SpawnTruck();
  Frames(1);
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return point->IsReached(); }, 10));
  // A real death at another point, then a bare message with no sender. Neither may clear this
  // point, whose own guard still lives.
  later->Units()[0]->TakeDamage(1000);
  PublishMessage(nullptr, MessageType::UnitDie);
  EXPECT_FALSE(point->IsCleared());
  // Two hits of 50 make the kill, so the guard must have more than 50 hit points and at most 100.
  point->Units()[0]->TakeDamage(50);
  EXPECT_FALSE(point->IsCleared()) << "wounded is not dead";
  point->Units()[0]->TakeDamage(50);
  EXPECT_TRUE(point->IsCleared());
}

TEST_F(StopPoint, OnlyTheTruckSetsItOffAndOnlyOnce) {
  TrackPoint* point = Point(20, {{0, 0, 12}});
  Place("Units/Player/Newbie", {0, 0, 20});  // stands in the trigger
  SpawnTruck();
  Frames(1);
  auto& messages = Record();
  RunFor(0.5);
  EXPECT_FALSE(point->IsReached()) << "a soldier in the trigger is no truck";
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return point->IsReached(); }, 10));
  point->Units()[0]->TakeDamage(1000);
  // Back through the trigger again: the point has dropped it.
  truck_->transform()->SetPosition({0, 0, 5});
  mover_->StartMove();
  RunFor(4);
  // Shows that the truck really drove through the trigger at z = 20 and was not stopped there.
  // Without this the count of one below could also mean that it never got that far.
  EXPECT_GT(truck_->transform()->Position().z, 25.f);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), MessageType::EnterToPoint), 1);
}

// Each finish event adds one entry to `counts_`: the length tells how often the finish fired, the
// value how many units it had counted.
class Finish : public ProvingGround {
 protected:
  FinishPoint* MakeFinish(float z) {
    FinishPoint* f = Place("Track/Finish", {0, 0, z})->GetComponent<FinishPoint>();
    f->OnFinishEvent.Subscribe([this](int n) { counts_.push_back(n); });
    return f;
  }
  // A finish at z = 20 that the truck has just reached.
  FinishPoint* ReachFinish() {
    FinishPoint* finish = MakeFinish(20);
    SpawnTruck();
    mover_->StartMove();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(RunUntil([&] { return finish->IsTriggered(); }, 10));
    return finish;
  }
  std::vector<int> counts_;
};

TEST_F(Finish, TheTruckIsCountedOnceAndStoppedThreeSecondsAfterItArrives) {
  FinishPoint* finish = MakeFinish(20);
  Place("Units/Player/Newbie", {0, 0, 20});  // waits at the finish
  SpawnTruck();
  RunFor(0.5);
  // The soldier enters the count before the truck comes but does not start the timer.
  EXPECT_EQ(finish->Units().size(), 1u) << "a soldier is counted";
  EXPECT_FALSE(finish->IsTriggered()) << "and starts nothing";
  mover_->StartMove();
  ASSERT_TRUE(RunUntil([&] { return finish->IsTriggered(); }, 10));
  const double arrived = world().time().time;
  // Back and through again before the time is up: still one timer.
  truck_->transform()->SetPosition({0, 0, 10});
  ASSERT_TRUE(RunUntil([&] { return !counts_.empty(); }, 4));
  EXPECT_NEAR(world().time().time - arrived, 3.0, 0.03);
  // The soldier and the truck make 2. Counting the truck again on its second pass would give 3.
  EXPECT_EQ(counts_, std::vector<int>{2});
  EXPECT_FALSE(mover_->IsMoving().Value());
  // Longer than the 3 s delay, so a second timer started by the second pass would have fired by
  // now.
  RunFor(4);
  EXPECT_EQ(counts_, std::vector<int>{2});
}

TEST_F(Finish, ATruckThatDiesInTheLastSecondsStillFinishes) {
  ReachFinish();
  RunFor(1);
  truck_->TakeDamage(truck_->MaxHP());
  // With the second before the death this makes 3.1 s, just past the delay. The dead truck still
  // counts as one.
  RunFor(2.1);
  EXPECT_EQ(counts_, std::vector<int>{1});
}

TEST_F(Finish, ALevelLeftBeforeTheTimeIsUpLeavesNothingBehind) {
  FinishPoint* finish = ReachFinish();
  // Both go while the timer is pending. The 4 s that follow pass its end, and it must neither fire
  // the event nor touch the destroyed objects.
  platform::Destroy(finish->gameObject());
  platform::Destroy(truck_->gameObject());
  RunFor(4);
  EXPECT_TRUE(counts_.empty());
}

class Leader : public ProvingGround {};

struct LeaderCase {
  float distance;
  float speed;  // as a share of the top speed
};

TEST_F(Leader, ItsSpeedFallsWithTheDistanceToTheTruckAndStopsAtItsGreatest) {
  // The leader of a real level, on its own track.
  Place("Levels/Level0", {0, 0, 0});
  TrailFollower* leader = nullptr;
  for (auto* root : world().Roots())
    if (auto* l = root->GetComponentInChildren<TrailFollower>()) leader = l;
  ASSERT_NE(leader, nullptr);
  Frames(1);
  // A speed set by hand that has to survive a step, which shows that the leader does not write its
  // speed until it has a truck.
  leader->SplineFollower()->SetFollowSpeed(3);
  engine().Step(0.02);
  EXPECT_EQ(leader->SplineFollower()->followSpeed(), 3.f) << "without a truck it is left alone";

  // A bare transform is enough, since the leader is given only the truck's transform and the test
  // moves it by hand.
  auto* truck = platform::GameObject::Create("TruckStandIn")->transform();
  leader->SetTruck(truck);
  const float max = leader->MaxDistance();
  for (const LeaderCase c : {LeaderCase{0, 1}, LeaderCase{max / 2, 0.5f}, LeaderCase{max * 0.9f, 0.1f},
                             LeaderCase{max, 0}, LeaderCase{max * 3, 0}}) {
    // Truck and leader both held in place: behind the leader along -Z, or up in the air (no direction).
    for (const Vec3 dir : {Vec3(0, 0, -1), Vec3(0, 1, 0)}) {
      // Stops the leader on its track so that the step does not change the distance just set. The
      // speed is still worked out while it is held.
      leader->SplineFollower()->SetFollow(false);
      // Both directions must give the same speed, so the distance counts in full, height included,
      // and not only along the ground.
      truck->SetPosition(leader->transform()->Position() + dir * c.distance);
      engine().Step(0.02);
      EXPECT_NEAR(leader->SplineFollower()->followSpeed(), c.speed * leader->MaxSpeed(), 1e-3) << c.distance;
    }
  }
}

}  // namespace
