// A stand-in for a state-machine animator: it records named float, bool and trigger parameters, and
// drives a few procedural poses of a model object from them, so units look alive without clips:
//   - a bob while the speed parameter is above `moveThreshold` (the model rises and falls with the
//     stride, faster the faster it moves),
//   - a fall when the death trigger is set (the model tips over about its own X axis).
// Parameters are keyed by StringToHash(name) as well as by name. Like an engine's animator, enabling
// the component (a pooled unit coming back) resets every parameter and the pose.
//
//   {"type": "Animator", "model": "Model"}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/registry.h"

namespace platform {

class Animator final : public Component {
 public:
  static void Fields(FieldTable& t);

  // The stable hash a parameter is keyed by.
  static int StringToHash(std::string_view name);

  void SetFloat(int id, float value);
  void SetFloat(const std::string& name, float value) { Name(name); SetFloat(StringToHash(name), value); }
  float GetFloat(int id) const;
  float GetFloat(const std::string& name) const { return GetFloat(StringToHash(name)); }
  void SetBool(int id, bool value);
  void SetBool(const std::string& name, bool value) { Name(name); SetBool(StringToHash(name), value); }
  bool GetBool(int id) const;
  bool GetBool(const std::string& name) const { return GetBool(StringToHash(name)); }
  // A trigger stays set until a pose consumes it or ResetTrigger; TriggerCount counts every set.
  void SetTrigger(int id);
  void SetTrigger(const std::string& name) { Name(name); SetTrigger(StringToHash(name)); }
  void ResetTrigger(int id);
  void ResetTrigger(const std::string& name) { ResetTrigger(StringToHash(name)); }
  bool IsTriggerSet(int id) const;
  bool IsTriggerSet(const std::string& name) const { return IsTriggerSet(StringToHash(name)); }
  int TriggerCount(int id) const;
  int TriggerCount(const std::string& name) const { return TriggerCount(StringToHash(name)); }
  // The name a parameter was first set by ("" for one only ever set by its hash).
  std::string ParameterName(int id) const;

  // Clears every parameter and puts the model back in its rest pose.
  void Rebind();
  bool IsFallen() const { return falling_; }
  // The model's bob height above its rest position now.
  float BobOffset() const { return bob_offset_; }

  // Tuning.
  Ref<Transform> model;  // the object the poses move (empty: parameters only)
  std::string speedParameter = "Speed";
  std::string deathTrigger = "Die";
  float moveThreshold = 0.1f;
  float bobHeight = 0.08f;     // metres
  float bobFrequency = 1.6f;   // bobs a second at a speed of 1
  float fallDuration = 0.5f;   // seconds
  float fallAngle = 90.f;      // degrees about the model's X axis (positive tips it forward)

  void OnAttach() override;
  void OnEnable() override;
  // One step of the poses (the animation phase calls it once a frame).
  void Step(float dt);

 private:
  struct Param {
    float f = 0;
    bool b = false;
    bool trigger = false;
    int count = 0;
  };
  void Name(const std::string& name);
  void CaptureRest();
  std::unordered_map<int, Param> params_;
  std::unordered_map<int, std::string> names_;
  RegistryLink<Animator> link_;
  bool has_rest_ = false;
  Vec3 rest_pos_{0.f};
  Quat rest_rot_{1, 0, 0, 0};
  Ref<Transform> rest_of_;
  float bob_phase_ = 0, bob_offset_ = 0, fall_t_ = 0;
  bool falling_ = false;
};

}  // namespace platform
