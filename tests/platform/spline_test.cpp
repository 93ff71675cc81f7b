// Splines: arc-length percent, and the follower's speed, end behaviour and events.
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Reads the follower's pose in Awake: the follower places its object when attached.
class PoseReader : public Component {
 public:
  // Starts away from the expected place, so an Awake that never ran cannot pass for a correct one.
  Vec3 seen{-1};
  void Awake() override { seen = transform()->Position(); }
};
// Registered so that a template file can name it; the Splines/Track template has to carry one on
// its Leader.
CONVOY_COMPONENT(PoseReader);

class SplineTest : public testing_support::EngineTest {
 protected:
  // Points are given in the object's own axes, and its transform carries them into the world. The
  // spline belongs to the new object, so callers do not free the pointer.
  Spline* Make(std::vector<Vec3> points, SplineInterpolation mode, const Vec3& at = Vec3(0)) {
    GameObject* go = GameObject::Create("Path");
    go->transform()->SetPosition(at);
    auto* s = go->AddComponent<Spline>();
    s->SetInterpolation(mode);
    s->SetPoints(std::move(points));
    return s;
  }
  SplineFollower* Follower(Spline* s, float speed) {
    auto* f = GameObject::Create("Rider")->AddComponent<SplineFollower>();
    f->SetSpline(s);
    f->SetFollowSpeed(speed);
    return f;
  }
  // One step is 0.02 s, so 50 steps make one second.
  void FixedSteps(int n) {
    for (int i = 0; i < n; ++i) engine().Step(0.02);
  }
  static void Near(const Vec3& a, const Vec3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
};

TEST_F(SplineTest, PercentIsTheShareOfTheLength) {
  // Works as a table of percents and expected places. The L has two legs of 10 m, so 0.75 means 15
  // m: the whole first leg, then 5 m along Z, which gives (10, 0, 5).
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    SplineInterpolation mode;
    float length;
    std::vector<std::pair<double, Vec3>> at;
  } cases[] = {
      {"L-shaped, straight segments",
       {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}},
       SplineInterpolation::Linear,
       20,
       {{0, {0, 0, 0}}, {0.25, {5, 0, 0}}, {0.5, {10, 0, 0}}, {0.75, {10, 0, 5}}, {1, {10, 0, 10}}}},
      // Uneven spacing: a curve parameter would bunch up near the close points; percent does not.
      {"uneven points on a line, smooth",
       {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {10, 0, 0}},
       SplineInterpolation::CatmullRom,
       10,
       {{0.1, {1, 0, 0}}, {0.3, {3, 0, 0}}, {0.5, {5, 0, 0}}, {0.9, {9, 0, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spline* s = Make(c.points, c.mode);
    EXPECT_NEAR(s->Length(), c.length, 0.01f);
    for (const auto& [p, want] : c.at) Near(s->EvaluatePosition(p), want, 0.02f);
    EXPECT_NEAR(s->DistanceAtPercent(0.5), c.length / 2, 1e-3);
  }
  // A smooth curve still passes through its points.
  Spline* curve = Make({{0, 0, 0}, {5, 0, 5}, {10, 0, 0}, {15, 0, 5}}, SplineInterpolation::CatmullRom);
  Near(curve->PositionAtDistance(0), {0, 0, 0}, 1e-4f);
  Near(curve->EvaluatePosition(1), {15, 0, 5}, 1e-4f);
  // The straight lines between neighbouring points measure sqrt(50), about 7.07 m each, and a
  // curve through the same points must be longer than the three together.
  EXPECT_GT(curve->Length(), 3 * std::sqrt(50.f));
  // The probe lies just beside the second point, which ends the first of three spans of similar
  // length. The tolerance takes up the difference between the spans.
  EXPECT_NEAR(curve->Project({5, 0, 5.1f}), curve->PercentAtDistance(curve->Length() / 3), 0.02);
}

TEST_F(SplineTest, FollowsTheSplineObjectsTransform) {
  Spline* s = Make({{0, 0, 0}, {10, 0, 0}}, SplineInterpolation::Linear, {0, 0, 5});
  s->transform()->SetEulerAngles({0, 90, 0});  // +X in the spline's axes is -Z in the world
  // The middle of the spline is (5, 0, 0) in its own axes. The turn makes that (0, 0, -5), and the
  // object's offset of 5 along Z brings it to the origin.
  Near(s->EvaluatePosition(0.5), {0, 0, 0}, 1e-4f);
  Near(s->EvaluateTangent(0.5), {0, 0, -1}, 1e-4f);
  s->transform()->SetLocalScale({2, 2, 2});
  // Length is measured in the world and must follow a later change of scale: 10 m becomes 20 m.
  EXPECT_NEAR(s->Length(), 20.f, 1e-3f);
}

TEST_F(SplineTest, FollowerMovesAtItsSpeedAndStopsAtTheEndOnce) {
  Spline* s = Make({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, SplineInterpolation::Linear);
  SplineFollower* f = Follower(s, 2);
  int ends = 0;
  f->onEndReached.Subscribe([&] { ++ends; });
  FixedSteps(50);  // one second
  // Two metres out of a total of 20 give 0.1.
  EXPECT_NEAR(f->percent(), 0.1, 1e-6);
  Near(f->transform()->Position(), {2, 0, 0}, 1e-4f);
  Near(f->transform()->Forward(), {1, 0, 0}, 1e-4f);

  f->SetFollow(false);
  engine().RunFor(1);
  EXPECT_NEAR(f->percent(), 0.1, 1e-6);
  f->SetFollow(true);
  f->SetFollowSpeed(10);
  engine().RunFor(3);
  // Thirty metres of travel meet the 18 that are left, so the follower is held at the end. The
  // exact comparison requires 1.0 itself and not a value close to it.
  EXPECT_EQ(f->percent(), 1.0);
  EXPECT_EQ(ends, 1);
  Near(f->transform()->Position(), {10, 0, 10}, 1e-4f);
  f->SetFollowSpeed(0);  // the leader waits at the end
  engine().RunFor(1);
  EXPECT_EQ(ends, 1);
  // Backs off 2.5 m in half a second; the next second at 5 m/s is more than enough to reach the
  // end again.
  f->SetFollowSpeed(-5);
  engine().RunFor(0.5);
  f->SetFollowSpeed(5);
  engine().RunFor(1);
  EXPECT_EQ(ends, 2) << "arriving again raises the event again";
}

TEST_F(SplineTest, LoopingFollowerWrapsAndReportsEveryPass) {
  Spline* s = Make({{0, 0, 0}, {10, 0, 0}}, SplineInterpolation::Linear);
  SplineFollower* f = Follower(s, 4);
  f->SetEndBehaviour(SplineEnd::Loop);
  f->SetPercent(0.5);
  Near(f->transform()->Position(), {5, 0, 0}, 1e-4f);  // placed at once
  int ends = 0;
  f->onEndReached.Subscribe([&] { ++ends; });
  FixedSteps(150);  // 3 s: 12 m from the middle, past the end once
  EXPECT_EQ(ends, 1);
  // Starting at 5 m and moving 12 m gives 17 m, which is 7 m into the second lap of 10 m.
  EXPECT_NEAR(f->percent(), 0.7, 1e-5);
  FixedSteps(250);  // 5 s more: 20 m, two more passes
  // From 7 m, another 20 m leads to 27 m and crosses the end at 10 m and again at 20 m.
  EXPECT_EQ(ends, 3);
}

TEST_F(SplineTest, FollowerIsPlacedBeforeAnyAwake) {
  GameObject* track = Instantiate(*Resources::RequireTemplate("Splines/Track"));
  auto* reader = track->transform()->Find("Leader")->gameObject()->GetComponent<PoseReader>();
  // The value was stored during Awake, so it shows where the follower stood at that moment and not
  // after a later frame.
  Near(reader->seen, {110, 0, 0}, 1e-4f);
}

}  // namespace
