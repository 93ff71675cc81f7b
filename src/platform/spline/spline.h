// Splines through authored points, measured by arc length, and a follower that moves an object along
// one at a set speed.
//
// Spline fields: "points" (positions in the spline object's axes, at least 2), "closed" (false: a closed
// spline runs from the last point back to the first), "interpolation" ("CatmullRom": a smooth centripetal
// curve through every point; "Linear": straight segments). Percent 0..1 is the share of the spline's
// length in world metres, so equal steps of percent are equal distances along the curve.
//
// SplineFollower fields: "spline" (a reference to a Spline in the template, "Track#Spline"),
// "followSpeed" (1 m/s along the spline; negative runs backward), "follow" (true), "startPercent" (0),
// "endBehaviour" ("Stop": stay at the end; "Loop": start over), "updateMode" ("FixedUpdate": moves in
// every fixed step; "Update": once a frame by the scaled frame time), "applyRotation" (true: the object
// faces along the spline). The follower places its object at startPercent as soon as it is attached.
// onEndReached is raised once each time the follower arrives at the end (with Stop: on arriving; with
// Loop: at every pass), onBeginningReached likewise when running backward.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/reactive/event.h"

namespace platform {

class Engine;

enum class SplineInterpolation { CatmullRom, Linear };
enum class SplineEnd { Stop, Loop };
enum class SplineUpdate { FixedUpdate, Update };

class Spline : public Component {
 public:
  const std::vector<Vec3>& points() const { return points_; }
  void SetPoints(std::vector<Vec3> local_points);
  bool closed() const { return closed_; }
  void SetClosed(bool on);
  SplineInterpolation interpolation() const { return interpolation_; }
  void SetInterpolation(SplineInterpolation mode);

  // World length in metres (0 with fewer than 2 points).
  float Length() const;
  // World position and unit direction at a share of the length (clamped to 0..1, wrapped when closed).
  Vec3 EvaluatePosition(double percent) const;
  Vec3 EvaluateTangent(double percent) const;
  Vec3 PositionAtDistance(double metres) const;
  double PercentAtDistance(double metres) const;
  double DistanceAtPercent(double percent) const;
  // The percent of the spline point nearest to a world position.
  double Project(const Vec3& world) const;

  static void Fields(FieldTable& t);

 private:
  struct Sample {
    double u;  // curve parameter: segment index + local 0..1
    double s;  // world distance from the start
  };
  void Ensure() const;
  Vec3 LocalAt(double u) const;
  double UAtDistance(double s) const;
  int Segments() const;

  std::vector<Vec3> points_;
  bool closed_ = false;
  SplineInterpolation interpolation_ = SplineInterpolation::CatmullRom;

  mutable std::vector<Sample> table_;
  mutable Mat4 world_{1};
  mutable uint32_t version_ = 0;
  mutable bool valid_ = false;
};

class SplineFollower : public Component {
 public:
  SplineFollower();
  ~SplineFollower() override;

  Spline* spline() const { return spline_.Get(); }
  void SetSpline(Spline* s);
  float followSpeed() const { return followSpeed_; }
  void SetFollowSpeed(float metresPerSecond) { followSpeed_ = metresPerSecond; }
  bool follow() const { return follow_; }
  void SetFollow(bool on) { follow_ = on; }
  SplineEnd endBehaviour() const { return endBehaviour_; }
  void SetEndBehaviour(SplineEnd e) { endBehaviour_ = e; }

  // Progress along the spline, 0 at the start, 1 at the end.
  double percent() const;
  // Jumps there and places the object at once.
  void SetPercent(double p);
  double distance() const { return distance_; }

  Event<> onEndReached;
  Event<> onBeginningReached;

  // Moves by followSpeed x dt (the module calls it in the follower's update phase).
  void Advance(float dt);
  SplineUpdate updateMode() const { return updateMode_; }

  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnDestroy() override;

 private:
  void Place();

  Ref<Spline> spline_;
  float followSpeed_ = 1.f;
  bool follow_ = true;
  float startPercent_ = 0.f;
  SplineEnd endBehaviour_ = SplineEnd::Stop;
  SplineUpdate updateMode_ = SplineUpdate::FixedUpdate;
  bool applyRotation_ = true;

  double distance_ = 0;
  bool at_end_ = false, at_start_ = false;
  bool registered_ = false;
};

// Moves the followers: fixed-step ones after physics and navigation, per-frame ones after Update.
class SplineModule final : public WorldModule {
 public:
  explicit SplineModule(Engine& engine);
  ~SplineModule() override;
  static SplineModule* Current();
  void FixedStep(float dt) override;
  void AfterUpdate() override;

  void Add(SplineFollower* f);
  void Remove(SplineFollower* f);

 private:
  void Run(SplineUpdate mode, float dt);
  std::vector<SplineFollower*> followers_;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::SplineInterpolation, "CatmullRom", "Linear");
CONVOY_ENUM_NAMES(platform::SplineEnd, "Stop", "Loop");
CONVOY_ENUM_NAMES(platform::SplineUpdate, "FixedUpdate", "Update");
