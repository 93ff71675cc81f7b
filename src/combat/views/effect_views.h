// Effects that only show what the game does; they read the scene and change nothing but their own
// pictures (no random numbers, no timers), so a headless run plays exactly as without them.
//
// Tracer: a bullet's body drawn as a streak along the way it moved this frame, and hidden while the
// bullet stands (before its flight and while it lingers after a hit).
//   {"type": "Tracer", "_model": "Model", "_length": 1.2}
// FxRing: a ring (any renderer) shown while a particle effect plays, such as a medic's heal zone.
//   {"type": "FxRing", "_fx": "HealFx#ParticleSystem", "_ring": "Ring#LineRenderer"}
#pragma once

#include "platform/animation/particles.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/renderer.h"

namespace game {

class Tracer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void OnEnable() override;
  void LateUpdate() override;

 private:
  platform::Ref<platform::Transform> _model;
  float _length = 1.f;  // the longest streak, metres
  platform::Vec3 _last{0.f};
  platform::Vec3 _thickness{0.1f};  // the model's own scale, read once
  bool _measured = false;
};

class FxRing final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Start() override { LateUpdate(); }
  void LateUpdate() override;

 private:
  platform::Ref<platform::ParticleSystem> _fx;
  platform::Ref<platform::Renderer> _ring;
};

}  // namespace game
