/*
 * Evaluates a curve through authored points by world arc length and moves followers along it.
 * Ensure() caches samples that pair the curve parameter u with the distance s; a query turns
 * percent into metres, metres into u through those samples, and u into a local point that the
 * cached matrix takes to the world. A follower keeps its progress in metres, and SplineModule
 * advances it in the fixed step or after Update. Code that reads the cached table or matrix must
 * call Ensure() first.
 */
#include "platform/spline/spline.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/core/types.h"

namespace platform {

// ---- Spline --------------------------------------------------------------------------------------

void Spline::Fields(FieldTable& t) {
  t.Add("points", &Spline::points_);
  t.Add("closed", &Spline::closed_);
  t.Add("interpolation", &Spline::interpolation_);
}
CONVOY_COMPONENT(Spline);

void Spline::SetPoints(std::vector<Vec3> local_points) {
  points_ = std::move(local_points);
  valid_ = false;
}
void Spline::SetClosed(bool on) {
  closed_ = on;
  valid_ = false;
}
void Spline::SetInterpolation(SplineInterpolation mode) {
  interpolation_ = mode;
  valid_ = false;
}

int Spline::Segments() const {
  const int n = static_cast<int>(points_.size());
  if (n < 2) return 0;
  return closed_ ? n : n - 1;
}

// Point u (segment index + local parameter) in the spline's own axes.
Vec3 Spline::LocalAt(double u) const {
  const int n = static_cast<int>(points_.size());
  const int segs = Segments();
  if (segs == 0) return n ? points_[0] : Vec3(0);
  u = std::clamp(u, 0.0, static_cast<double>(segs));
  // The end of the curve belongs to the last segment: with 3 segments, u = 3 gives i = 2 and t =
  // 1, where floor alone would name a segment that does not exist.
  int i = std::min(static_cast<int>(std::floor(u)), segs - 1);
  const float t = static_cast<float>(u - i);
  auto at = [&](int k) -> Vec3 {
    if (closed_) return points_[static_cast<size_t>(((k % n) + n) % n)];
    if (k < 0) return 2.f * points_[0] - points_[1];  // mirrored past the ends
    if (k >= n) return 2.f * points_[static_cast<size_t>(n - 1)] - points_[static_cast<size_t>(n - 2)];
    return points_[static_cast<size_t>(k)];
  };
  const Vec3 p1 = at(i), p2 = at(i + 1);
  if (interpolation_ == SplineInterpolation::Linear) return p1 + (p2 - p1) * t;
  const Vec3 p0 = at(i - 1), p3 = at(i + 2);
  // Centripetal Catmull-Rom (knots spaced by the square root of the chord), which neither loops nor
  // overshoots between unevenly spaced points.
  auto knot = [](const Vec3& a, const Vec3& b) { return std::max(std::sqrt(glm::length(b - a)), 1e-4f); };
  // The floor of 1e-4 in knot() keeps the knots apart when points coincide, so the divisions in
  // lerp have no zero divisor. Chords of 1, 4 and 1 m give knots 0, 1, 3 and 4, and t = 0.5
  // becomes tt = 2.
  const float t0 = 0, k1 = knot(p0, p1), k2 = k1 + knot(p1, p2), k3 = k2 + knot(p2, p3);
  const float tt = k1 + (k2 - k1) * t;
  auto lerp = [](const Vec3& a, const Vec3& b, float ta, float tb, float x) { return a * ((tb - x) / (tb - ta)) + b * ((x - ta) / (tb - ta)); };
  const Vec3 a1 = lerp(p0, p1, t0, k1, tt), a2 = lerp(p1, p2, k1, k2, tt), a3 = lerp(p2, p3, k2, k3, tt);
  const Vec3 b1 = lerp(a1, a2, t0, k2, tt), b2 = lerp(a2, a3, k1, k3, tt);
  return lerp(b1, b2, k1, k2, tt);
}

// The arc-length table, in world metres, rebuilt when the points or the spline's transform change.
void Spline::Ensure() const {
  const Transform* t = transform();
  if (valid_ && t->Version() == version_) return;
  // The table holds world distances, so scaling the spline object changes it even when the points
  // stay the same.
  world_ = t->LocalToWorld();
  version_ = t->Version();
  valid_ = true;
  table_.clear();
  const int segs = Segments();
  if (segs == 0) return;
  auto world = [&](double u) { return Vec3(world_ * Vec4(LocalAt(u), 1)); };
  table_.push_back({0, 0});
  double s = 0;
  for (int i = 0; i < segs; ++i) {
    const Vec3 a = world(i), b = world(i + 1);
    // About one step per 5 cm of chord: a 2 m chord gets about 40 steps. The minimum of 16 still
    // measures a segment whose ends lie close together but whose curve bends.
    const int steps = std::clamp(static_cast<int>(std::ceil(glm::length(b - a) / 0.05f)), 16, 4096);
    Vec3 prev = a;
    for (int k = 1; k <= steps; ++k) {
      const double u = i + static_cast<double>(k) / steps;
      const Vec3 p = world(u);
      s += glm::length(p - prev);
      table_.push_back({u, s});
      prev = p;
    }
  }
}

float Spline::Length() const {
  Ensure();
  return table_.empty() ? 0.f : static_cast<float>(table_.back().s);
}

// Finds the first sample at or beyond s by binary search, which works because s never falls along
// the table, and interpolates from the sample before it. Between {u 0.50, s 1.0} and {u 0.55, s
// 1.2}, s = 1.1 gives f = 0.5 and u = 0.525.
double Spline::UAtDistance(double s) const {
  Ensure();
  if (table_.size() < 2) return 0;
  const double len = table_.back().s;
  s = std::clamp(s, 0.0, len);
  auto it = std::lower_bound(table_.begin(), table_.end(), s, [](const Sample& a, double v) { return a.s < v; });
  if (it == table_.begin()) return 0;
  if (it == table_.end()) return table_.back().u;
  const Sample& b = *it;
  const Sample& a = *(it - 1);
  const double f = b.s > a.s ? (s - a.s) / (b.s - a.s) : 0;
  return a.u + (b.u - a.u) * f;
}

// A closed spline wraps before the clamp: 1.25 becomes 0.25, -0.25 becomes 0.75, and exactly 1
// becomes 0, the same place on the loop.
double Spline::DistanceAtPercent(double percent) const {
  const double len = Length();
  if (closed_) percent -= std::floor(percent);
  return std::clamp(percent, 0.0, 1.0) * len;
}

double Spline::PercentAtDistance(double metres) const {
  const double len = Length();
  if (len <= 0) return 0;
  if (closed_) metres -= std::floor(metres / len) * len;
  return std::clamp(metres / len, 0.0, 1.0);
}

Vec3 Spline::PositionAtDistance(double metres) const {
  Ensure();
  if (closed_ && Length() > 0) metres -= std::floor(metres / Length()) * Length();
  return Vec3(world_ * Vec4(LocalAt(UAtDistance(metres)), 1));
}

Vec3 Spline::EvaluatePosition(double percent) const { return PositionAtDistance(DistanceAtPercent(percent)); }

// Takes the direction between two positions h to either side: 1 cm on a 10 m spline, at most 5 cm.
// At the ends of an open spline one side is clamped; on a closed one PositionAtDistance() wraps it
// across the seam.
Vec3 Spline::EvaluateTangent(double percent) const {
  const double len = Length();
  if (len <= 0) return transform()->Forward();
  const double d = DistanceAtPercent(percent);
  const double h = std::min(0.05, len * 0.001);
  double a = d - h, b = d + h;
  if (!closed_) {
    a = std::max(a, 0.0);
    b = std::min(b, len);
  }
  const Vec3 dir = PositionAtDistance(b) - PositionAtDistance(a);
  const float l = glm::length(dir);
  return l > 1e-7f ? dir / l : transform()->Forward();
}

double Spline::Project(const Vec3& world) const {
  Ensure();
  if (table_.size() < 2) return 0;
  // Nearest sample, then the nearest point on its two neighbouring chords.
  auto at = [&](size_t i) { return Vec3(world_ * Vec4(LocalAt(table_[i].u), 1)); };
  size_t best = 0;
  float best_d = std::numeric_limits<float>::max();
  for (size_t i = 0; i < table_.size(); ++i) {
    const float d = math::SqrDistance(at(i), world);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  double s = table_[best].s;
  for (size_t j : {best > 0 ? best - 1 : best, best}) {
    if (j + 1 >= table_.size()) continue;
    const Vec3 a = at(j), b = at(j + 1);
    const Vec3 ab = b - a;
    const float l2 = glm::dot(ab, ab);
    if (l2 <= 0) continue;
    // The clamp keeps the nearest point on the chord. Between samples at s = 1.0 and 1.2, f = 0.25
    // gives s = 1.05.
    const float f = std::clamp(glm::dot(world - a, ab) / l2, 0.f, 1.f);
    const float d = math::SqrDistance(a + ab * f, world);
    if (d <= best_d) {
      best_d = d;
      s = table_[j].s + (table_[j + 1].s - table_[j].s) * f;
    }
  }
  return table_.back().s > 0 ? s / table_.back().s : 0;
}

// ---- SplineFollower ------------------------------------------------------------------------------

SplineFollower::SplineFollower() = default;
SplineFollower::~SplineFollower() {
  if (registered_)
    if (auto* m = SplineModule::Current()) m->Remove(this);
}

void SplineFollower::Fields(FieldTable& t) {
  t.Add("spline", &SplineFollower::spline_);
  t.Add("followSpeed", &SplineFollower::followSpeed_);
  t.Add("follow", &SplineFollower::follow_);
  t.Add("startPercent", &SplineFollower::startPercent_);
  t.Add("endBehaviour", &SplineFollower::endBehaviour_);
  t.Add("updateMode", &SplineFollower::updateMode_);
  t.Add("applyRotation", &SplineFollower::applyRotation_);
}
CONVOY_COMPONENT(SplineFollower);

void SplineFollower::OnAttach() {
  if (!registered_)
    if (auto* m = SplineModule::Current()) {
      m->Add(this);
      registered_ = true;
    }
  SetPercent(startPercent_);
}

void SplineFollower::OnDestroy() {
  if (registered_)
    if (auto* m = SplineModule::Current()) m->Remove(this);
  registered_ = false;
}

// Keeps the share of the way, not the metres: 5 m along a 10 m spline becomes 10 m along a 20 m
// one. percent() must be read before the handle changes, since it divides by the current spline's
// length.
void SplineFollower::SetSpline(Spline* s) {
  const double p = percent();
  spline_.Reset(s);
  SetPercent(p);
}

double SplineFollower::percent() const {
  const Spline* s = spline_.Get();
  if (!s) return 0;
  const double len = s->Length();
  return len > 0 ? std::clamp(distance_ / len, 0.0, 1.0) : 0;
}

void SplineFollower::SetPercent(double p) {
  const Spline* s = spline_.Get();
  distance_ = s ? std::clamp(p, 0.0, 1.0) * s->Length() : 0;
  // Being placed at an end counts as having arrived, so with Stop the next Advance() against that
  // end raises no event.
  at_end_ = s && p >= 1;
  at_start_ = s && p <= 0;
  Place();
}

void SplineFollower::Place() {
  const Spline* s = spline_.Get();
  if (!s || s->points().empty()) return;
  const double p = percent();
  transform()->SetPosition(s->EvaluatePosition(p));
  if (applyRotation_) transform()->SetRotation(math::LookRotation(s->EvaluateTangent(p)));
}

void SplineFollower::Advance(float dt) {
  Spline* s = spline_.Get();
  if (!follow_ || !s) return;
  const double len = s->Length();
  if (len <= 0) return;
  const double step = static_cast<double>(followSpeed_) * dt;
  if (step == 0) return;
  distance_ += step;
  int passes_end = 0, passes_start = 0;
  if (endBehaviour_ == SplineEnd::Loop) {
    // A step longer than the spline counts each pass: length 10, distance 9 and a step of 22 leave
    // distance 1 after three passes, so onEndReached is raised three times.
    while (distance_ >= len) {
      distance_ -= len;
      ++passes_end;
    }
    while (distance_ < 0) {
      distance_ += len;
      ++passes_start;
    }
  } else {
    if (distance_ >= len) {
      distance_ = len;
      if (!at_end_) passes_end = 1;
    } else if (distance_ <= 0) {
      distance_ = 0;
      if (!at_start_) passes_start = 1;
    }
    // Remembering the rest at an end limits the event to the arrival. Moving back off the end
    // clears the flag, so a later arrival raises it again.
    at_end_ = distance_ >= len;
    at_start_ = distance_ <= 0;
  }
  // The object is placed before the events, so handlers see its new position. A handler may
  // destroy this follower, and self then ends the loops before a member is touched.
  Place();
  Ref<SplineFollower> self(this);
  for (int i = 0; i < passes_end && self; ++i) onEndReached.Invoke();
  for (int i = 0; i < passes_start && self; ++i) onBeginningReached.Invoke();
}

// ---- module --------------------------------------------------------------------------------------

SplineModule::SplineModule(Engine&) {}
SplineModule::~SplineModule() = default;

SplineModule* SplineModule::Current() {
  World* w = World::CurrentOrNull();
  return w ? w->FindModule<SplineModule>() : nullptr;
}

// The module holds plain pointers and owns none of them; a registered follower takes itself out in
// OnDestroy() or, failing that, in its destructor.
void SplineModule::Add(SplineFollower* f) { followers_.push_back(f); }
void SplineModule::Remove(SplineFollower* f) { std::erase(followers_, f); }

void SplineModule::Run(SplineUpdate mode, float dt) {
  // Handlers of the end events may add or remove followers: walk a snapshot of live handles.
  std::vector<Ref<SplineFollower>> list;
  list.reserve(followers_.size());
  for (SplineFollower* f : followers_)
    if (f->updateMode() == mode && f->isActiveAndEnabled()) list.emplace_back(f);
  // Checks each follower again, because a handler run earlier in this walk may have destroyed or
  // disabled it. One added meanwhile first moves in a later run.
  for (auto& r : list)
    if (SplineFollower* f = r.Get(); f && f->isActiveAndEnabled()) f->Advance(dt);
}

void SplineModule::FixedStep(float dt) { Run(SplineUpdate::FixedUpdate, dt); }
void SplineModule::AfterUpdate() { Run(SplineUpdate::Update, Time::deltaTime()); }

}  // namespace platform

CONVOY_WORLD_MODULE(250, "splines", { return std::make_unique<platform::SplineModule>(engine); });
