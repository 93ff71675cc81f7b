// Navigation module, surfaces and agents on DetourCrowd.
#include <DetourCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/types.h"
#include "platform/navigation/internal.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace platform {

namespace {

constexpr int kProfiles = DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS;
// Cell of the crowd's neighbour grid (metres), about a soldier's query range, so that a neighbour
// query reads two or three cells a side. The crowd sizes its cells at three times the agent radius
// it is made for; agents of any radius live in it.
constexpr float kGridCell = 3.f;

bool Dying(const Component* c) { return c->IsDestroying() || c->gameObject()->IsDestroying(); }
bool WantsMesh(const NavMeshAgent* a) { return a->enabled() && a->gameObject()->activeInHierarchy() && !Dying(a); }

// Crowd steps between two looks for a shortcut along an agent's path.
constexpr unsigned kShortcutSteps = 4;

constexpr int kPriorityBands = kProfiles / 2;
// Agents with this many neighbours (or more) walk in a crowd.
constexpr int kCrowded = 4;
// Crowd steps an agent may be held up before it presses on (see Step), and for which it then does.
constexpr uint8_t kHeldSteps = 25;
// How far ahead (seconds) avoidance looks for collisions.
constexpr float kAvoidanceHorizon = 2.5f;

// Avoidance profile: the band of the agent's priority, and whether it walks in a crowd.
int ProfileOfBand(int band, bool crowded) { return band * 2 + (crowded ? 1 : 0); }
int Profile(int priority, bool crowded) {
  return ProfileOfBand(std::clamp(priority, 0, 99) * kPriorityBands / 100, crowded);
}

float PathLeft(const dtCrowdAgent* ag) {
  if (ag->ncorners == 0) return dtVdist(ag->npos, ag->targetPos);
  float d = dtVdist(ag->npos, &ag->cornerVerts[0]);
  for (int i = 1; i < ag->ncorners; ++i) d += dtVdist(&ag->cornerVerts[(i - 1) * 3], &ag->cornerVerts[i * 3]);
  if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END))
    d += dtVdist(&ag->cornerVerts[(ag->ncorners - 1) * 3], ag->targetPos);
  return d;
}

Vec3 V(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

// ---- module --------------------------------------------------------------------------------------

NavigationModule::NavigationModule(Engine&) : impl_(std::make_unique<Impl>()) {}

NavigationModule::~NavigationModule() {
  for (NavMeshAgent* a : impl_->agents) {
    impl_->Unwatch(a);
    a->module_ = nullptr;
    a->index_ = -1;
    a->registered_ = false;
  }
}

NavigationModule* NavigationModule::Current() {
  World* w = World::CurrentOrNull();
  return w ? w->FindModule<NavigationModule>() : nullptr;
}

void NavigationModule::BeginFrame() { EnsureReady(); }
void NavigationModule::FixedStep(float dt) {
  EnsureReady();
  impl_->Step(dt);
}
bool NavigationModule::HasMesh() const { return impl_->mesh != nullptr; }
size_t NavigationModule::AgentCount() const { return impl_->agents.size(); }
size_t NavigationModule::CrowdAgentCount() const { return impl_->in_crowd; }
double NavigationModule::LastCrowdMilliseconds() const { return impl_->last_crowd_ms; }
int NavigationModule::LastWalkingAgents() const { return impl_->last_walking; }

void NavigationModule::EnsureReady() {
  impl_->BuildPending();
  // Runs every frame and step: with every agent in the crowd there is nothing to read.
  if (!impl_->mesh || impl_->in_crowd == impl_->agents.size()) return;
  for (size_t i = 0; i < impl_->agents.size(); ++i) {
    NavMeshAgent* a = impl_->agents[i];
    if (a->index_ < 0 && WantsMesh(a)) impl_->Join(a);
  }
}

NavigationModule::Impl::~Impl() { DropMesh(); }

void NavigationModule::Impl::DropMesh() {
  ++mesh_generation;
  for (NavMeshAgent* a : by_index)
    if (a) {
      Unwatch(a);
      a->index_ = -1;
    }
  by_index.clear();
  in_crowd = 0;
  rest.clear();
  stepped.clear();
  dtFreeCrowd(crowd);
  crowd = nullptr;
  dtFreeNavMeshQuery(query);
  query = nullptr;
  dtFreeNavMesh(mesh);
  mesh = nullptr;
  owner.Reset();
  capacity = 0;
}

void NavigationModule::Impl::SetMesh(dtNavMesh* m, NavMeshSurface* surface) {
  DropMesh();
  ++mesh_generation;
  mesh = m;
  owner.Reset(surface);
  query = dtAllocNavMeshQuery();
  query->init(mesh, 4096);
  MakeCrowd(256);
}

bool NavigationModule::Impl::MakeCrowd(int cap) {
  // Agents lose their place in the old crowd; they join the new one at their positions.
  std::vector<NavMeshAgent*> members;
  for (NavMeshAgent* a : by_index)
    if (a) {
      Unwatch(a);
      members.push_back(a);
      a->index_ = -1;
    }
  by_index.assign(static_cast<size_t>(cap), nullptr);
  in_crowd = 0;
  rest.assign(static_cast<size_t>(cap), kAwake);
  stepped.clear();  // it points into the crowd about to go
  dtFreeCrowd(crowd);
  crowd = dtAllocCrowd();
  capacity = cap;
  if (!crowd->init(cap, kGridCell / 3, mesh)) {
    LogError("Navigation: the agent crowd could not be set up");
    dtFreeCrowd(crowd);
    crowd = nullptr;
    return false;
  }
  // Avoidance profiles by priority band: band 0 holds its course hardest, the last gives way soonest.
  // Every profile still prefers its desired velocity over its current one, so no agent freezes.
  // Each sampled velocity is tested against every neighbour, so an agent in a crowd samples once
  // over seven directions (15 velocities) instead of refining five (22): its avoidance then costs
  // about what it costs in the open, and head-on crowds still pass each other. The directions stay
  // odd in number: with an even number the crowd's sampler leaves one velocity of each ring
  // unwritten and tries whatever the stack held there, so walking would turn on leftover memory.
  for (int band = 0; band < kPriorityBands; ++band) {
    const float f = static_cast<float>(band) / (kPriorityBands - 1);
    dtObstacleAvoidanceParams p{};
    p.velBias = 0.4f;
    p.weightDesVel = 2.5f - f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.25f + f;
    p.weightToi = 1.f + 3.f * f;
    p.horizTime = kAvoidanceHorizon;
    p.gridSize = 33;
    p.adaptiveRings = 2;
    p.adaptiveDivs = 5;
    p.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(ProfileOfBand(band, false), &p);
    p.adaptiveDivs = 7;
    p.adaptiveDepth = 1;
    crowd->setObstacleAvoidanceParams(ProfileOfBand(band, true), &p);
  }
  for (NavMeshAgent* a : members) Join(a);
  return true;
}

void NavigationModule::Impl::BuildPending() {
  if (pending.empty()) return;
  auto list = std::move(pending);
  pending.clear();
  for (auto& s : list)
    if (NavMeshSurface* surface = s.Get(); surface && !surface->IsDestroying() && !surface->built_) surface->BuildNavMesh();
}

bool NavigationModule::Impl::Project(const Vec3& p, const Vec3& ext, Vec3& out, dtPolyRef* ref) const {
  if (!query) return false;
  const float c[3] = {p.x, p.y, p.z}, e[3] = {ext.x, ext.y, ext.z};
  dtPolyRef r = 0;
  float pt[3];
  if (dtStatusFailed(query->findNearestPoly(c, e, &filter, &r, pt)) || !r) return false;
  out = V(pt);
  if (ref) *ref = r;
  return true;
}

// How far the crowd looks for an agent's neighbours, from the agent's own speed and acceleration:
// two such agents meeting head on close v^2 / a while both brake to a stop, and half as much again
// lets them steer round instead; plus their discs, between 4 and 12 radii. Looking farther costs
// time and, where units stand packed, fills the crowd's 32-agent neighbour query with agents that
// are not the nearest (those then walk through each other).
float NavigationModule::Impl::QueryRange(const NavMeshAgent* a) {
  const float r = std::max(a->radius_, 0.01f);
  const float closing = 1.5f * a->speed_ * a->speed_ / std::max(a->acceleration_, 0.1f);
  return std::clamp(2 * r + closing, 4 * r, 12 * r);
}

dtCrowdAgentParams NavigationModule::Impl::Params(NavMeshAgent* a) {
  dtCrowdAgentParams p{};
  p.radius = std::max(a->radius_, 0.01f);
  p.height = std::max(a->height_, 0.01f);
  p.maxAcceleration = std::max(a->acceleration_, 0.f);
  p.maxSpeed = std::max(a->speed_, 0.f);
  p.collisionQueryRange = QueryRange(a);
  p.pathOptimizationRange = p.radius * 30.f;
  p.separationWeight = 2.f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
  if (a->obstacleAvoidance_) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = static_cast<unsigned char>(Profile(a->avoidancePriority_, false));
  p.queryFilterType = 0;
  p.userData = a;
  return p;
}

void NavigationModule::Impl::ApplyParams(NavMeshAgent* a) {
  if (!crowd || a->index_ < 0) return;
  const dtCrowdAgentParams p = Params(a);
  // A grown disc may now overlap its neighbours.
  const bool grows = p.radius > crowd->getAgent(a->index_)->params.radius;
  crowd->updateAgentParameters(a->index_, &p);
  if (grows) Nudge(static_cast<size_t>(a->index_));
}

// The mesh point under an object at `at`: near the agent's disc first, then wider.
bool NavigationModule::Impl::Place(const NavMeshAgent* a, const Vec3& at, Vec3& on) const {
  const Vec3 foot = at - Vec3(0, a->baseOffset_, 0);
  const float r = std::max(a->radius_, 0.5f);
  return Project(foot, Vec3(r * 2, a->height_ + 1.f, r * 2), on) ||
         Project(foot, Vec3(r * 8, a->height_ * 4, r * 8), on);
}

bool NavigationModule::Impl::Join(NavMeshAgent* a) {
  if (!mesh || !crowd || a->index_ >= 0) return a->index_ >= 0;
  Vec3 on;
  return Place(a, a->transform()->Position(), on) && Enter(a, on);
}

bool NavigationModule::Impl::Enter(NavMeshAgent* a, const Vec3& on) {
  if (!crowd) return false;
  const dtCrowdAgentParams p = Params(a);
  const float pos[3] = {on.x, on.y, on.z};
  int idx = crowd->addAgent(pos, &p);
  if (idx < 0) {
    if (!MakeCrowd(capacity * 2)) return false;
    if (a->index_ >= 0) return true;
    idx = crowd->addAgent(pos, &p);
    if (idx < 0) return false;
  }
  a->index_ = idx;
  a->calm_steps_ = a->held_steps_ = a->push_steps_ = 0;
  a->sampled_ = false;
  by_index[static_cast<size_t>(idx)] = a;
  rest[static_cast<size_t>(idx)] = kAwake;
  ++in_crowd;
  if (a->updatePosition_) a->transform()->SetPosition(on + Vec3(0, a->baseOffset_, 0));
  a->last_written_ = a->transform()->Position();
  a->arrived_ = false;
  if (a->has_destination_ && !a->stopped_) Request(a);
  return true;
}

void NavigationModule::Impl::Leave(NavMeshAgent* a) {
  if (a->index_ < 0) return;
  Unwatch(a);
  if (crowd) crowd->removeAgent(a->index_);
  if (static_cast<size_t>(a->index_) < by_index.size()) {
    by_index[static_cast<size_t>(a->index_)] = nullptr;
    rest[static_cast<size_t>(a->index_)] = kAwake;
    --in_crowd;
  }
  a->index_ = -1;
}

bool NavigationModule::Impl::Ensure(NavMeshAgent* a) {
  BuildPending();
  if (a->index_ < 0 && WantsMesh(a)) Join(a);
  return a->index_ >= 0;
}

// Sends the agent toward its destination: a small move of the goal slides the path's end along the
// mesh; anything else asks for a new path.
void NavigationModule::Impl::Request(NavMeshAgent* a) {
  if (a->index_ < 0) return;
  Wake(static_cast<size_t>(a->index_));
  dtCrowdAgent* ag = crowd->getEditableAgent(a->index_);
  const float target[3] = {a->destination_.x, a->destination_.y, a->destination_.z};
  if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial && ag->corridor.getPathCount() > 0) {
    const float moved = dtVdist(ag->targetPos, target);
    if (moved < 1e-3f) return;
    if (moved < 2.f && ag->corridor.moveTargetPosition(target, query, &filter)) {
      if (dtVdist(ag->corridor.getTarget(), target) < 1e-2f) {
        dtVcopy(ag->targetPos, ag->corridor.getTarget());
        ag->targetRef = ag->corridor.getLastPoly();
        return;
      }
    }
  }
  dtPolyRef ref = 0;
  Vec3 on;
  if (!Project(a->destination_, Vec3(0.5f, 2.f, 0.5f), on, &ref)) return;
  const float pos[3] = {on.x, on.y, on.z};
  crowd->requestMoveTarget(a->index_, ref, pos);
}

namespace {

// Agents touch when their discs overlap by more than this (metres): the crowd's pushing leaves a
// sliver of overlap behind, which is not worth waking anyone for.
constexpr float kTouchSlack = 0.01f;

// Side by side on the same floor (the crowd counts agents a floor apart as no neighbours either).
[[gnu::always_inline]] inline bool Touching(const dtCrowdAgent& a, const dtCrowdAgent& b) {
  const float reach = a.params.radius + b.params.radius - kTouchSlack;
  return reach > 0 && dtVdist2DSqr(a.npos, b.npos) < reach * reach &&
         std::fabs(a.npos[1] - b.npos[1]) < (a.params.height + b.params.height) / 2;
}

void SetFlag(dtCrowdAgent& ag, unsigned char flag, bool on) {
  if (on)
    ag.params.updateFlags |= flag;
  else
    ag.params.updateFlags &= static_cast<unsigned char>(~flag);
}

bool Still(const dtCrowdAgent& ag) {
  return ag.targetState == DT_CROWDAGENT_TARGET_NONE && dtVlenSqr(ag.vel) < 1e-8f;
}

// The agent's j-th neighbour of the last update. The crowd names neighbours by their place in the
// list of active agents that update walked, not by their slot in the crowd: the two part ways at the
// first agent that leaves (the crowd's own avoidance and collision read them by slot all the same).
// Null when that list is gone (a new crowd has not stepped yet).
const dtCrowdAgent* Neighbour(const std::vector<dtCrowdAgent*>& stepped, const dtCrowdAgent& ag, int j) {
  const auto place = static_cast<size_t>(ag.neis[j].idx);
  return place < stepped.size() ? stepped[place] : nullptr;
}

// Whether none of the agent's neighbours (as of the last step) lies on its way within the avoidance
// horizon: the velocity it wants then already is the one avoidance would pick, so sampling for it
// is wasted (in a column marching abreast, nobody is in anybody's way). Tested as the avoidance tests
// a sample, reciprocally (each of the two is counted on to take half of the way out), with the discs
// grown by half the agent's radius: the wanted velocity is the last step's, and may turn in this one.
bool NothingInTheWay(dtCrowd& crowd, const dtCrowdAgent& ag) {
  float want[3];
  dtVscale(want, ag.dvel, 2.f);
  dtVsub(want, want, ag.vel);
  for (int j = 0; j < ag.nneis; ++j) {
    // Read as the crowd's sampler reads it (by slot), so the shortcut skips only what sampling
    // would find nothing to avoid in; see Neighbour for what the index really names.
    const dtCrowdAgent* nei = crowd.getAgent(ag.neis[j].idx);
    if (!nei || !nei->active) continue;
    const float sx = nei->npos[0] - ag.npos[0], sz = nei->npos[2] - ag.npos[2];
    const float reach = 1.5f * ag.params.radius + nei->params.radius;
    const float c = sx * sx + sz * sz - reach * reach;
    if (c <= 0) return false;
    const float vx = want[0] - nei->vel[0], vz = want[2] - nei->vel[2];
    const float a = vx * vx + vz * vz, b = vx * sx + vz * sz;
    if (a < 1e-6f || b <= 0) continue;  // not closing in
    const float d = b * b - a * c;
    if (d >= 0 && (b - std::sqrt(d)) < kAvoidanceHorizon * a) return false;
  }
  return true;
}

}  // namespace

// The neighbours an agent sampled among, compared one by one (nearest first, as the crowd lists them).
bool NavigationModule::Impl::SameNeighbours(const NavMeshAgent* a, const dtCrowdAgent& ag) {
  static_assert(NavMeshAgent::kKeptNeighbours == DT_CROWDAGENT_MAX_NEIGHBOURS);
  if (a->sampled_among_count_ != ag.nneis) return false;
  for (int j = 0; j < ag.nneis; ++j)
    if (a->sampled_among_[j] != ag.neis[j].idx) return false;
  return true;
}

void NavigationModule::Impl::KeepNeighbours(NavMeshAgent* a, const dtCrowdAgent& ag) {
  a->sampled_among_count_ = static_cast<uint8_t>(ag.nneis);
  for (int j = 0; j < ag.nneis; ++j) a->sampled_among_[j] = static_cast<uint16_t>(ag.neis[j].idx);
}

void NavigationModule::Impl::Wake(size_t idx) {
  if (idx >= rest.size() || rest[idx] == kAwake || rest[idx] == kWoken) return;
  Unwatch(by_index[idx]);
  rest[idx] = kWoken;
}

void NavigationModule::Impl::Nudge(size_t idx) {
  if (idx >= rest.size() || rest[idx] == kAwake) return;
  NavMeshAgent* a = by_index[idx];
  a->calm_steps_ = std::min<uint8_t>(a->calm_steps_, 1);
  Wake(idx);
}

void NavigationModule::Impl::Unwatch(NavMeshAgent* a) {
  if (a->index_ < 0 || static_cast<size_t>(a->index_) >= rest.size()) return;
  if (Transform* t = a->transform(); t->WakesOnMove() == &rest[static_cast<size_t>(a->index_)]) t->WakeOnMove(nullptr);
}

// One crowd step. Agents that stand still with no move target (a unit standing to shoot) rest: the
// crowd sees them only as obstacles for the others (they stay in its neighbour grid) and skips their
// own neighbour search, collision pushing and mesh movement, which is most of the crowd's cost in a
// standing fight. An agent rests after two still steps in which nothing overlapped it. A resting
// agent whose object can be watched sleeps: the step does not look at it (nor its object) until it
// gets a move target, something touches it or its object is moved.
void NavigationModule::Impl::Step(float dt) {
  if (!crowd) return;
  int walking = 0;
  for (size_t i = 0; i < by_index.size(); ++i)
    if (NavMeshAgent* a = by_index[i]; a && rest[i] != kAsleep) walking += Prepare(a, i);
  ++step_count;
  last_walking = walking;
  const auto t0 = std::chrono::steady_clock::now();
  crowd->update(dt, nullptr);
  last_crowd_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The crowd's grid names agents by their place in this list, as its update made it.
  stepped.resize(static_cast<size_t>(capacity));
  stepped.resize(static_cast<size_t>(crowd->getActiveAgents(stepped.data(), capacity)));
  for (size_t i = 0; i < by_index.size(); ++i)
    if (NavMeshAgent* a = by_index[i]; a && rest[i] == kAwake) Settle(a, i, dt);
}

// Before the crowd's update: follows a move of the object in code, lets the agent rest or brings it
// back from its rest, and picks its steering for the step. True when the crowd walks it.
bool NavigationModule::Impl::Prepare(NavMeshAgent* a, size_t i) {
  // Objects that code moved: their agents jump there.
  if (glm::length(a->transform()->Position() - a->last_written_) > 1e-3f) a->Warp(a->transform()->Position());
  if (a->index_ < 0) return false;
  dtCrowdAgent* ag = crowd->getEditableAgent(a->index_);
  if (!ag || !ag->active) return false;
  uint8_t& state = rest[static_cast<size_t>(a->index_)];
  const bool resumed = state != kAwake;
  if (resumed) {
    // Back in the crowd's steps; below it may rest on at once, if nothing that woke it touched it.
    state = kAwake;
    ag->state = DT_CROWDAGENT_STATE_WALKING;
  }
  if (a->calm_steps_ >= 2 && ag->state == DT_CROWDAGENT_STATE_WALKING && Still(*ag)) {
    LayToRest(a, *ag, state);
    return false;
  }
  Steer(a, *ag, i, resumed);
  return ag->state == DT_CROWDAGENT_STATE_WALKING;
}

void NavigationModule::Impl::LayToRest(NavMeshAgent* a, dtCrowdAgent& ag, uint8_t& state) {
  // Left out of the crowd's steps: it steps only walking agents.
  ag.state = DT_CROWDAGENT_STATE_INVALID;
  dtVset(ag.vel, 0, 0, 0);
  dtVset(ag.dvel, 0, 0, 0);
  a->sampled_ = false;
  // Its object was just read where the agent left it; a transform wakes one sleeper, so a second
  // agent on the same object rests looked at.
  Transform* t = a->transform();
  if (t->WakesOnMove()) {
    state = kResting;
  } else {
    state = kAsleep;
    t->WakeOnMove(&state);
  }
}

void NavigationModule::Impl::Steer(NavMeshAgent* a, dtCrowdAgent& ag, size_t i, bool resumed) {
  // Shortcuts along the path are looked for every few steps, each agent in its turn: a raycast
  // along the mesh every step is a large part of a walking agent's cost.
  SetFlag(ag, DT_CROWD_OPTIMIZE_VIS, (step_count + i) % kShortcutSteps == 0);
  // Velocity sampling for obstacle avoidance is a large part of the crowd's cost. An agent with
  // no move target wants no velocity, and one with no wall near and no neighbour in its way (as of
  // the last step) has nothing to avoid: both skip the sampling (collisions are still resolved). An
  // agent back from rest has no neighbours of this step yet, so it samples.
  if (!a->obstacleAvoidance_) return;
  const bool walled = ag.boundary.getSegmentCount() > 0;
  bool clear = !resumed && !walled && NothingInTheWay(*crowd, ag);
  if (a->push_steps_ > 0) {
    --a->push_steps_;
    clear = true;
  }
  a->avoiding_ = ag.targetState != DT_CROWDAGENT_TARGET_NONE && !clear;
  // Sampling again among the same neighbours as in the last step mostly finds what it found then:
  // such an agent (with no wall near) samples every other step, each agent in its turn, and in
  // between holds the velocity it has (no acceleration for that step; collisions still resolved).
  const bool coast = a->avoiding_ && a->sampled_ && !walled && SameNeighbours(a, ag) &&
                     (step_count + i) % 2 == 1;
  KeepNeighbours(a, ag);
  a->sampled_ = a->avoiding_ && !coast;
  ag.params.maxAcceleration = coast ? 0.f : std::max(a->acceleration_, 0.f);
  SetFlag(ag, DT_CROWD_OBSTACLE_AVOIDANCE, a->sampled_);
  ag.params.obstacleAvoidanceType = static_cast<unsigned char>(Profile(a->avoidancePriority_, ag.nneis >= kCrowded));
}

// After the crowd's update, for an agent it walked: its object follows, it stops short of its
// destination, and whether it was calm or held up this step is counted.
void NavigationModule::Impl::Settle(NavMeshAgent* a, size_t i, float dt) {
  dtCrowdAgent* ag = crowd->getEditableAgent(a->index_);
  if (!ag || !ag->active) return;
  WriteObject(a, *ag, dt);
  // Close enough: brake now so as to come to rest at the stopping distance, and keep the destination.
  const float brake = dtVlenSqr(ag->vel) / (2.f * std::max(a->acceleration_, 0.01f));
  if (a->has_destination_ && !a->stopped_ && !a->arrived_ && a->stoppingDistance_ > 0 &&
      ag->targetState == DT_CROWDAGENT_TARGET_VALID && PathLeft(ag) <= a->stoppingDistance_ + brake) {
    crowd->resetMoveTarget(a->index_);
    a->arrived_ = true;
  }
  const bool touched = Touch(*ag, ag->targetState == DT_CROWDAGENT_TARGET_NONE || (step_count + i) % 2 == 0);
  a->calm_steps_ = Still(*ag) && !touched ? static_cast<uint8_t>(std::min(a->calm_steps_ + 1, 2)) : 0;
  // Avoidance can settle on standing still for good when the way ahead is blocked by an agent that
  // stands there (every way round costs it more than waiting): an agent held up like that for a
  // while walks on unsampled for a while, pressing on, which wakes the one in its way and lets the
  // collisions slide the two past each other.
  const float want = ag->params.maxSpeed;
  const bool held = a->avoiding_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                    dtVlenSqr(ag->dvel) > 0.25f * want * want && dtVlenSqr(ag->vel) < 0.01f * want * want;
  a->held_steps_ = held ? static_cast<uint8_t>(a->held_steps_ + 1) : 0;
  if (a->held_steps_ >= kHeldSteps) {
    a->held_steps_ = 0;
    a->push_steps_ = kHeldSteps;
  }
}

// Only what moved is written: an unchanged transform costs physics nothing. A move and a turn are
// written as one change.
void NavigationModule::Impl::WriteObject(NavMeshAgent* a, const dtCrowdAgent& ag, float dt) {
  Transform* t = a->transform();
  const bool untouched = t->Version() == a->faced_version_;  // nothing moved or turned it since our last step
  const Vec3 at = V(ag.npos) + Vec3(0, a->baseOffset_, 0);
  const bool move = a->updatePosition_ && at != a->last_written_;
  bool turn = false;
  Quat q;
  if (a->updateRotation_ && a->angularSpeed_ > 0) {
    const Vec3 v(ag.vel[0], 0, ag.vel[2]);
    // Walking straight on, already facing the way: nothing to turn.
    const float speed = glm::length(v);
    const bool straight = a->facing_ && untouched && glm::dot(v, a->faced_) > 0.99999f * speed;
    if (speed > 0.05f && !straight) {
      const Quat look = math::LookRotation(v);
      q = math::RotateTowards(t->Rotation(), look, a->angularSpeed_ * dt);
      turn = true;
      a->facing_ = q == look;
      a->faced_ = glm::normalize(v);
    }
  }
  if (move && turn)
    t->SetPositionAndRotation(at, q);
  else if (move)
    t->SetPosition(at);
  else if (turn)
    t->SetRotation(q);
  a->last_written_ = t->Position();
  a->faced_version_ = t->Version();
}

// Whether another agent's disc overlaps this one's; a resting one that does is nudged awake (it
// looks at who it overlaps before it rests again). The agent's neighbours are the nearest of at most
// 32 agents the crowd reads round it, so where units stand packed the one it stands in can be left
// out, to stay inside it for good once both rest: looking round asks the crowd's grid instead. A
// walker looks round every other step (each in its turn; the grid costs more than the neighbours),
// an agent that may come to rest every step.
bool NavigationModule::Impl::Touch(const dtCrowdAgent& ag, bool look_round) {
  bool touched = false;
  if (!look_round) {
    const dtCrowdAgent* first = crowd->getAgent(0);
    for (int j = 0; j < ag.nneis; ++j) {
      const dtCrowdAgent* nei = Neighbour(stepped, ag, j);
      if (!nei || !Touching(ag, *nei)) continue;
      touched = true;
      Nudge(static_cast<size_t>(nei - first));
    }
    return touched;
  }
  // The grid holds every agent where it stood before this step: a resting one exactly, a walker
  // about a step's walk behind, which the slack covers for units on foot (one that still slips
  // through finds this one in its own look).
  constexpr float kSlack = 0.1f;
  constexpr int kMaxFound = 128;
  unsigned short found[kMaxFound];
  const float reach = ag.params.radius + kSlack;
  const int n = crowd->getGrid()->queryItems(ag.npos[0] - reach, ag.npos[2] - reach, ag.npos[0] + reach,
                                             ag.npos[2] + reach, found, kMaxFound);
  const dtCrowdAgent* first = crowd->getAgent(0);
  for (int k = 0; k < n; ++k) {
    const dtCrowdAgent* other = stepped[found[k]];
    if (other == &ag || !Touching(ag, *other)) continue;
    touched = true;
    Nudge(static_cast<size_t>(other - first));
  }
  return touched;
}

// ---- surface -------------------------------------------------------------------------------------

NavMeshSurface::NavMeshSurface() : obstacleLayers(LayerMask::Of({"Obstacle"})) {}

NavMeshSurface::~NavMeshSurface() {
  if (auto* m = NavigationModule::Current(); m && m->impl().owner.Get() == this) m->impl().DropMesh();
}

void NavMeshSurface::Fields(FieldTable& t) {
  t.Add("layerMask", &NavMeshSurface::layerMask);
  t.Add("obstacleLayers", &NavMeshSurface::obstacleLayers);
  t.Add("agentRadius", &NavMeshSurface::agentRadius);
  t.Add("agentHeight", &NavMeshSurface::agentHeight);
  t.Add("agentMaxClimb", &NavMeshSurface::agentMaxClimb);
  t.Add("agentMaxSlope", &NavMeshSurface::agentMaxSlope);
  t.Add("cellSize", &NavMeshSurface::cellSize);
  t.Add("cellHeight", &NavMeshSurface::cellHeight);
  t.Add("tileSize", &NavMeshSurface::tileSize);
  t.Add("buildOnLoad", &NavMeshSurface::buildOnLoad);
  t.Add("collectChildrenOnly", &NavMeshSurface::collectChildrenOnly);
}
CONVOY_COMPONENT(NavMeshSurface);

void NavMeshSurface::OnAttach() {
  if (!buildOnLoad) return;
  if (auto* m = NavigationModule::Current()) m->impl().pending.emplace_back(this);
}

void NavMeshSurface::OnDestroy() {
  if (auto* m = NavigationModule::Current(); m && m->impl().owner.Get() == this) m->impl().DropMesh();
}

bool NavMeshSurface::BuildNavMesh() {
  NavigationModule* m = NavigationModule::Current();
  if (!m) return false;
  const auto t0 = std::chrono::steady_clock::now();
  Physics::SyncTransforms();
  NavBuildInput in;
  in.agent_radius = agentRadius;
  in.agent_height = agentHeight;
  in.agent_climb = agentMaxClimb;
  in.agent_slope = agentMaxSlope;
  in.cell_size = cellSize;
  in.cell_height = cellHeight;
  in.tile_size = tileSize;
  std::vector<Vec3> tris;
  for (Collider* c : Physics::StaticColliders()) {
    const int layer = c->gameObject()->layer();
    if (!layerMask.Contains(layer)) continue;
    if (collectChildrenOnly && !c->transform()->IsChildOf(transform())) continue;
    tris.clear();
    Physics::AppendTriangles(*c, tris);
    const unsigned char walk = obstacleLayers.Contains(layer) ? 0 : 1;
    for (const Vec3& v : tris) in.verts.insert(in.verts.end(), {v.x, v.y, v.z});
    in.walkable.insert(in.walkable.end(), tris.size() / 3, walk);
  }
  NavBuildResult r = BuildNavMeshTiles(in);
  build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  auto& impl = m->impl();
  if (!r.mesh) {
    if (impl.owner.Get() == this) impl.DropMesh();
    built_ = false;
    tiles_ = polys_ = 0;
    LogWarning(gameObject()->Path() + ": NavMeshSurface: " + r.error);
    return false;
  }
  built_ = true;
  tiles_ = r.tiles;
  polys_ = r.polys;
  impl.SetMesh(r.mesh, this);
  char line[160];
  std::snprintf(line, sizeof line, "Navigation mesh built: %d tiles, %d polygons in %.1f ms", tiles_, polys_, build_ms_);
  LogInfo(line);
  m->EnsureReady();
  return true;
}

// ---- agent ---------------------------------------------------------------------------------------

NavMeshAgent::NavMeshAgent() = default;

NavMeshAgent::~NavMeshAgent() {
  if (module_ && registered_) {
    auto& impl = module_->impl();
    impl.Leave(this);
    std::erase(impl.agents, this);
  }
}

void NavMeshAgent::Fields(FieldTable& t) {
  t.Add("speed", &NavMeshAgent::speed_);
  t.Add("angularSpeed", &NavMeshAgent::angularSpeed_);
  t.Add("acceleration", &NavMeshAgent::acceleration_);
  t.Add("stoppingDistance", &NavMeshAgent::stoppingDistance_);
  t.Add("radius", &NavMeshAgent::radius_);
  t.Add("height", &NavMeshAgent::height_);
  t.Add("baseOffset", &NavMeshAgent::baseOffset_);
  t.Add("avoidancePriority", &NavMeshAgent::avoidancePriority_);
  t.Add("obstacleAvoidance", &NavMeshAgent::obstacleAvoidance_);
  t.Add("updatePosition", &NavMeshAgent::updatePosition_);
  t.Add("updateRotation", &NavMeshAgent::updateRotation_);
}
CONVOY_COMPONENT(NavMeshAgent);

// Registers at once; joins the crowd at the first need (another component's call, or the next frame),
// when every collider of the template is in place for the mesh to be built.
void NavMeshAgent::OnAttach() {
  if (registered_) return;
  module_ = NavigationModule::Current();
  if (!module_) return;
  module_->impl().agents.push_back(this);
  registered_ = true;
}

void NavMeshAgent::OnEnable() {
  OnAttach();
  if (module_) module_->impl().Ensure(this);
}

void NavMeshAgent::OnDisable() {
  if (!module_) return;
  module_->impl().Leave(this);
  has_destination_ = false;
  arrived_ = false;
}

void NavMeshAgent::OnDestroy() {
  if (!module_ || !registered_) return;
  auto& impl = module_->impl();
  impl.Leave(this);
  std::erase(impl.agents, this);
  registered_ = false;
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
  if (!module_ || !module_->impl().Ensure(this)) return false;
  auto& impl = module_->impl();
  // Movers set the same point again every step: its place on the mesh is kept from the last time.
  Vec3 on = projected_;
  if (!has_projected_ || target != projected_from_ || projected_mesh_ != impl.mesh_generation) {
    const float r = std::max(radius_, 0.5f);
    if (!impl.Project(target, Vec3(r * 4, height_ * 2, r * 4), on) && !impl.Project(target, Vec3(20, 10, 20), on))
      return false;
    projected_from_ = target;
    projected_ = on;
    projected_mesh_ = impl.mesh_generation;
    has_projected_ = true;
  }
  destination_ = on;
  has_destination_ = true;
  const dtCrowdAgent* ag = impl.crowd->getAgent(index_);
  if (stoppingDistance_ > 0 && dtVdist(ag->npos, &on.x) <= stoppingDistance_) {
    if (!arrived_) {
      impl.crowd->resetMoveTarget(index_);
      arrived_ = true;
    }
    return true;
  }
  arrived_ = false;
  if (!stopped_) impl.Request(this);
  return true;
}

Vec3 NavMeshAgent::destination() const { return has_destination_ ? destination_ : transform()->Position(); }

bool NavMeshAgent::hasPath() const {
  if (index_ < 0 || !has_destination_) return false;
  const dtCrowdAgent* ag = module_->impl().crowd->getAgent(index_);
  return ag->targetState == DT_CROWDAGENT_TARGET_VALID || arrived_;
}

bool NavMeshAgent::pathPending() const {
  if (index_ < 0) return false;
  const auto s = module_->impl().crowd->getAgent(index_)->targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

void NavMeshAgent::ResetPath() {
  has_destination_ = false;
  arrived_ = false;
  if (index_ >= 0) module_->impl().crowd->resetMoveTarget(index_);
}

void NavMeshAgent::SetStopped(bool stopped) {
  if (stopped_ == stopped) return;
  stopped_ = stopped;
  if (index_ < 0) return;
  auto& impl = module_->impl();
  if (stopped)
    impl.crowd->resetMoveTarget(index_);
  else if (has_destination_ && !arrived_)
    impl.Request(this);
}

void NavMeshAgent::SetSpeed(float s) {
  speed_ = s;
  if (module_) module_->impl().ApplyParams(this);
}
void NavMeshAgent::SetAcceleration(float a) {
  acceleration_ = a;
  if (module_) module_->impl().ApplyParams(this);
}
void NavMeshAgent::SetRadius(float r) {
  radius_ = r;
  if (module_) module_->impl().ApplyParams(this);
}
void NavMeshAgent::SetAvoidancePriority(int p) {
  avoidancePriority_ = std::clamp(p, 0, 99);
  if (module_) module_->impl().ApplyParams(this);
}
void NavMeshAgent::SetObstacleAvoidance(bool on) {
  obstacleAvoidance_ = on;
  if (module_) module_->impl().ApplyParams(this);
}

Vec3 NavMeshAgent::velocity() const {
  if (index_ < 0) return Vec3(0);
  return V(module_->impl().crowd->getAgent(index_)->vel);
}
Vec3 NavMeshAgent::desiredVelocity() const {
  if (index_ < 0) return Vec3(0);
  return V(module_->impl().crowd->getAgent(index_)->dvel);
}
float NavMeshAgent::remainingDistance() const {
  if (index_ < 0 || !has_destination_) return 0;
  const dtCrowdAgent* ag = module_->impl().crowd->getAgent(index_);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return arrived_ ? dtVdist(ag->npos, &destination_.x) : 0.f;
  return PathLeft(ag);
}
bool NavMeshAgent::isOnNavMesh() const { return index_ >= 0; }
Vec3 NavMeshAgent::nextPosition() const {
  if (index_ < 0) return transform()->Position();
  return V(module_->impl().crowd->getAgent(index_)->npos);
}

bool NavMeshAgent::Warp(const Vec3& position) {
  if (!module_) return false;
  auto& impl = module_->impl();
  impl.BuildPending();
  if (!impl.mesh || !WantsMesh(this)) return false;
  Vec3 on;
  if (!impl.Place(this, position, on)) return false;
  impl.Leave(this);
  return impl.Enter(this, on);
}

// ---- mesh queries --------------------------------------------------------------------------------

bool NavMesh::Exists() {
  auto* m = NavigationModule::Current();
  if (!m) return false;
  m->impl().BuildPending();
  return m->HasMesh();
}

bool NavMesh::SamplePosition(const Vec3& position, float maxDistance, Vec3& hit) {
  auto* m = NavigationModule::Current();
  if (!m) return false;
  m->impl().BuildPending();
  Vec3 on;
  if (!m->impl().Project(position, Vec3(maxDistance), on)) return false;
  if (glm::length(on - position) > maxDistance) return false;
  hit = on;
  return true;
}

bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) {
  corners.clear();
  auto* m = NavigationModule::Current();
  if (!m) return false;
  auto& impl = m->impl();
  impl.BuildPending();
  dtPolyRef a = 0, b = 0;
  Vec3 pa, pb;
  if (!impl.Project(from, Vec3(2, 4, 2), pa, &a) || !impl.Project(to, Vec3(2, 4, 2), pb, &b)) return false;
  constexpr int kMax = 512;
  std::vector<dtPolyRef> path(kMax);
  int n = 0;
  if (dtStatusFailed(impl.query->findPath(a, b, &pa.x, &pb.x, &impl.filter, path.data(), &n, kMax)) || n == 0) return false;
  if (path[static_cast<size_t>(n - 1)] != b) return false;  // only part of the way
  std::vector<float> pts(kMax * 3);
  int np = 0;
  impl.query->findStraightPath(&pa.x, &pb.x, path.data(), n, pts.data(), nullptr, nullptr, &np, kMax);
  for (int i = 0; i < np; ++i) corners.push_back(V(&pts[static_cast<size_t>(i) * 3]));
  return np > 0;
}

}  // namespace platform

CONVOY_WORLD_MODULE(200, "navigation", { return std::make_unique<platform::NavigationModule>(engine); });
