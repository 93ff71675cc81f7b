/*
 * Emits particles and moves them in world space. Attaching joins the animation module's list and
 * seeds the generator, Play restarts the clock and fires the burst, and each Simulate turns
 * elapsed time into whole particles before ageing and moving the live ones. Spawning goes through
 * Emit, so maxParticles limits bursts, steady emission and direct calls alike. playing_ gates
 * emission alone, so particles already out keep moving after Stop.
 */
#include "platform/animation/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animation.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"

namespace platform {

CONVOY_COMPONENT(ParticleSystem);

void ParticleSystem::Fields(FieldTable& t) {
  t.Add("playOnAwake", &ParticleSystem::playOnAwake)
      .Add("looping", &ParticleSystem::looping)
      .Add("duration", &ParticleSystem::duration)
      .Add("startLifetime", &ParticleSystem::startLifetime)
      .Add("startSpeed", &ParticleSystem::startSpeed)
      .Add("startSize", &ParticleSystem::startSize)
      .Add("startColor", &ParticleSystem::startColor)
      .Add("emissionRate", &ParticleSystem::emissionRate)
      .Add("burst", &ParticleSystem::burst)
      .Add("maxParticles", &ParticleSystem::maxParticles)
      .Add("gravityModifier", &ParticleSystem::gravityModifier)
      .Add("coneAngle", &ParticleSystem::coneAngle);
}

void ParticleSystem::OnAttach() {
  AnimationModule* m = AnimationModule::Get();
  // The joined check keeps a repeated attach from linking twice or reseeding the generator midway.
  if (!m || link_.joined()) return;
  link_.Join(&m->particles, this);
  // Effects draw from their own generator so they never shift the game's random sequence.
  rng_.seed(m->next_particle_seed++);
}

void ParticleSystem::Awake() {
  if (playOnAwake) Play(false);
}

template <class Fn>
void ParticleSystem::ForSystems(bool withChildren, Fn fn) {
  if (!withChildren) {
    fn(this);
    return;
  }
  for (ParticleSystem* p : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) fn(p);
}

void ParticleSystem::Play(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem* p) {
    p->playing_ = true;
    p->time_ = 0;
    p->emit_debt_ = 0;
    p->Emit(p->burst);
  });
}

void ParticleSystem::Stop(bool clear, bool withChildren) {
  ForSystems(withChildren, [clear](ParticleSystem* p) {
    p->playing_ = false;
    if (clear) p->particles_.clear();
  });
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) Spawn();
}

void ParticleSystem::Spawn() {
  std::uniform_real_distribution<float> u(0.f, 1.f);
  // A direction inside the cone around the object's forward axis.
  const float cos_max = std::cos(std::clamp(coneAngle, 0.f, 180.f) * math::kDeg2Rad);
  // Uniform z between cos_max and 1 spreads directions evenly over the cone's cap. At 25 degrees z
  // runs from about 0.906 to 1; at 180 it covers the whole sphere.
  const float z = 1.f - u(rng_) * (1.f - cos_max);
  const float a = u(rng_) * 6.2831853f;
  // Rounding can push 1 - z * z just below zero, and its root would then be NaN.
  const float r = std::sqrt(std::max(0.f, 1.f - z * z));
  const Vec3 local(r * std::cos(a), r * std::sin(a), z);
  Particle p;
  p.position = transform()->Position();
  p.velocity = transform()->Rotation() * local * startSpeed;
  p.lifetime = std::max(startLifetime, 1e-3f);
  p.size = startSize;
  p.color = startColor;
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (playing_) {
    time_ += dt;
    const bool over = !looping && time_ >= duration;
    // In the last step only the time before duration emits: with duration 0.3, going from 0.27 to
    // 0.32 in a 0.05 step leaves 0.03.
    const float emitting_dt = over ? std::max(0.f, dt - (time_ - duration)) : dt;
    emit_debt_ += emissionRate * emitting_dt;
    const int n = static_cast<int>(emit_debt_);
    // The fraction carries over, so 10 a second at 60 frames a second yields one particle about
    // every sixth frame. Whole particles refused by the cap are dropped, not owed.
    emit_debt_ -= static_cast<float>(n);
    Emit(n);
    // Wrapping keeps time_ below duration without firing the burst again, which only Play does.
    if (looping && duration > 0 && time_ >= duration) time_ = std::fmod(time_, duration);
    if (over) playing_ = false;
  }
  if (particles_.empty()) return;
  const Vec3 g(0.f, -9.81f * gravityModifier, 0.f);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += g * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

}  // namespace platform
