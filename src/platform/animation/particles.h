// Particle systems: small coloured quads emitted from the object, simulated in world space in scaled
// time during the animation phase. Headless the particles are simulated all the same (cheaply), so
// tests can read counts and state; a renderer draws `Particles()`.
//
//   {"type": "ParticleSystem", "looping": false, "duration": 0.3, "burst": 20, "emissionRate": 0,
//    "startSpeed": 4, "startLifetime": 0.6, "startColor": "#FFB040"}
//
// Play() starts emitting (the burst at once, then `emissionRate` a second until `duration`, forever when
// looping); Stop() stops emitting and lets the particles live out their lifetime (Stop(true) clears
// them too); Emit(n) adds n particles now, playing or not. Play and Stop also reach the systems on
// the object's children, as an engine's effects do.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/registry.h"

namespace platform {

struct Particle {
  Vec3 position{0.f};
  Vec3 velocity{0.f};
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Color color = Color::White();
};

class ParticleSystem final : public Component {
 public:
  static void Fields(FieldTable& t);

  bool playOnAwake = true;
  bool looping = true;
  float duration = 5.f;
  float startLifetime = 1.f;
  float startSpeed = 5.f;
  float startSize = 0.2f;
  Color startColor = Color::White();
  float emissionRate = 10.f;  // particles a second while emitting
  int burst = 0;              // particles at each start
  int maxParticles = 1000;
  float gravityModifier = 0.f;  // times 9.81 m/s² downwards
  float coneAngle = 25.f;       // degrees around the object's forward axis

  void Play(bool withChildren = true);
  void Stop(bool clear = false, bool withChildren = true);
  void Emit(int count);
  void Clear();
  // Emitting, or will emit again (a looping system until stopped).
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_; }
  // Playing or still has live particles.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& Particles() const { return particles_; }
  // Seconds since the last Play.
  float time() const { return time_; }

  void OnAttach() override;
  void Awake() override;
  // One step (the animation phase calls it once a frame).
  void Simulate(float dt);

 private:
  void Spawn();
  template <class Fn>
  void ForSystems(bool withChildren, Fn fn);
  std::vector<Particle> particles_;
  bool playing_ = false;
  float time_ = 0;
  float emit_debt_ = 0;
  std::mt19937 rng_{1};
  RegistryLink<ParticleSystem> link_;
};

}  // namespace platform
