/*
 * Keeps parameters in a map keyed by hash and turns two of them, a speed and a death trigger, into
 * a pose on a model's local transform. Setters only write the map; Step reads it, advances the bob
 * or fall state and writes the pose. Each pose is built from a captured rest pose, not from the
 * current transform, so offsets don't add up over frames. Rebind clears parameters and motion at
 * every enable, so values set before enabling are lost.
 */
#include "platform/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animation.h"
#include "platform/core/game_object.h"
#include "platform/core/types.h"

namespace platform {

CONVOY_COMPONENT(Animator);

void Animator::Fields(FieldTable& t) {
  t.Add("model", &Animator::model)
      .Add("speedParameter", &Animator::speedParameter)
      .Add("deathTrigger", &Animator::deathTrigger)
      .Add("moveThreshold", &Animator::moveThreshold)
      .Add("bobHeight", &Animator::bobHeight)
      .Add("bobFrequency", &Animator::bobFrequency)
      .Add("fallDuration", &Animator::fallDuration)
      .Add("fallAngle", &Animator::fallAngle);
}

int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::OnAttach() {
  if (AnimationModule* m = AnimationModule::Get()) link_.Join(&m->animators, this);
}

void Animator::OnEnable() { Rebind(); }

void Animator::Name(const std::string& name) { names_.try_emplace(StringToHash(name), name); }

std::string Animator::ParameterName(int id) const {
  auto it = names_.find(id);
  return it == names_.end() ? std::string() : it->second;
}

void Animator::SetFloat(int id, float value) { params_[id].f = value; }
// Getters use find rather than operator[], so reading an unknown id yields a default without
// creating an entry.
float Animator::GetFloat(int id) const {
  auto it = params_.find(id);
  return it == params_.end() ? 0.f : it->second.f;
}
void Animator::SetBool(int id, bool value) { params_[id].b = value; }
bool Animator::GetBool(int id) const {
  auto it = params_.find(id);
  return it != params_.end() && it->second.b;
}
void Animator::SetTrigger(int id) {
  Param& p = params_[id];
  p.trigger = true;
  ++p.count;
}
void Animator::ResetTrigger(int id) {
  if (auto it = params_.find(id); it != params_.end()) it->second.trigger = false;
}
bool Animator::IsTriggerSet(int id) const {
  auto it = params_.find(id);
  return it != params_.end() && it->second.trigger;
}
int Animator::TriggerCount(int id) const {
  auto it = params_.find(id);
  return it == params_.end() ? 0 : it->second.count;
}

void Animator::CaptureRest() {
  Transform* m = model.Get();
  if (!m) return;
  rest_pos_ = m->LocalPosition();
  rest_rot_ = m->LocalRotation();
  rest_of_.Reset(m);
  has_rest_ = true;
}

void Animator::Rebind() {
  params_.clear();
  falling_ = false;
  fall_t_ = 0;
  bob_phase_ = 0;
  bob_offset_ = 0;
  Transform* m = model.Get();
  // The saved pose is put back only on the model it was taken from; after a model swap the new
  // one's current pose becomes the rest pose instead.
  if (m && has_rest_ && rest_of_.Get() == m) {
    m->SetLocalPosition(rest_pos_);
    m->SetLocalRotation(rest_rot_);
  } else {
    CaptureRest();
  }
}

void Animator::Step(float dt) {
  Transform* m = model.Get();
  if (!m) return;
  if (!has_rest_ || rest_of_.Get() != m) CaptureRest();
  // Consuming the trigger starts the fall, or restarts it from angle 0 if one is running.
  // TriggerCount keeps its value.
  if (auto it = params_.find(StringToHash(deathTrigger)); it != params_.end() && it->second.trigger) {
    it->second.trigger = false;
    falling_ = true;
    fall_t_ = 0;
  }
  // Taken before the update so the frame where the bob reaches 0 still writes the rest pose once.
  const bool posed_before = falling_ || bob_offset_ > 0;
  const float speed = GetFloat(StringToHash(speedParameter));
  if (falling_) fall_t_ += dt;
  if (!falling_ && speed > moveThreshold) {
    // |sin| peaks every half turn, hence pi per bob: at speed 1 and frequency 1.6 the phase gains
    // 1.6 pi a second.
    bob_phase_ = std::fmod(bob_phase_ + 3.14159265f * bobFrequency * speed * dt, 6.2831853f);
    bob_offset_ = bobHeight * std::abs(std::sin(bob_phase_));
  } else {
    // Settle back to the rest height rather than jump.
    bob_offset_ = std::max(0.f, bob_offset_ - bobHeight * 4.f * dt);
    if (bob_offset_ == 0) bob_phase_ = 0;
  }
  if (!posed_before && !falling_ && bob_offset_ == 0) return;  // at rest: leave the model alone
  float angle = 0;
  if (falling_) {
    // Smoothstep easing: a quarter through, s = 0.25 gives 0.156, about 14 of 90 degrees. A
    // duration of 0 or less goes straight to the full angle.
    const float s = fallDuration > 0 ? math::Clamp01(fall_t_ / fallDuration) : 1.f;
    angle = fallAngle * s * s * (3.f - 2.f * s);
  }
  m->SetLocalPosition(rest_pos_ + Vec3(0.f, bob_offset_, 0.f));
  m->SetLocalRotation(rest_rot_ * math::Euler(angle, 0.f, 0.f));
}

}  // namespace platform
