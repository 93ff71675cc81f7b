// The legacy animation component: named clips on an object, played by name.
//
//   {"type": "Animation", "clip": "Open", "playAutomatically": false,
//    "clips": [{"name": "Open", ...}, {"name": "Close", ...}, "UI/Clips/Shake"]}
//
// Clips are inline objects or resource paths of clip assets (see clip.h). `clip` names the default
// clip (the first one when empty); with `playAutomatically` it plays every time the component is
// enabled. Playing a clip stops the one playing. Clips advance in scaled time and are sampled once a
// frame after LateUpdate (the animation phase): a clip started during a frame shows its first pose in
// that frame's animation phase. Sample() applies the current pose at once. Disabling the component
// stops its clip; nothing is undone, the objects keep the last pose applied.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/animation/clip.h"
#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/render/registry.h"

namespace platform {

class Engine;
class AnimationModule;

class Animation final : public Component {
 public:
  static void Fields(FieldTable& t);

  std::vector<ClipHandle> clips;
  std::string clip;  // the default clip's name
  bool playAutomatically = true;
  float speed = 1.f;  // of every clip played

  // Plays the default clip / the named clip from its start; false (with a warning) if there is none.
  bool Play();
  bool Play(const std::string& name);
  void Stop();
  // Stops only if that clip is the one playing.
  void Stop(const std::string& name);
  bool isPlaying() const { return current_ != nullptr; }
  bool IsPlaying(const std::string& name) const;
  // The clip playing (nullptr when stopped) and its time in seconds (looping clips wrap it).
  const AnimationClip* CurrentClip() const { return current_; }
  float time() const { return time_; }
  // Jumps the playing clip to `seconds`.
  void SetTime(float seconds);

  const AnimationClip* GetClip(const std::string& name) const;
  const AnimationClip* DefaultClip() const;
  // Adds a clip (replacing one of the same name).
  void AddClip(ClipHandle c);
  int GetClipCount() const { return static_cast<int>(clips.size()); }

  // Applies the playing clip's pose at its current time now.
  void Sample();

  void OnAttach() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationModule;
  // Advances by `dt` and samples; false once a clip that plays once has finished.
  bool Advance(float dt);
  void Apply(float t);
  const AnimationClip* current_ = nullptr;
  ClipHandle current_handle_;  // keeps an inline clip alive while it plays
  float time_ = 0;
  bool fresh_ = false;  // started this frame: shows its first pose before advancing
  std::vector<Ref<Transform>> targets_;
  std::vector<bool> warned_;
  AnimationModule* module_ = nullptr;
  RegistryLink<Animation> playing_link_;
};

// Samples animations, animators and particle systems in the animation phase, in scaled time.
class AnimationModule final : public WorldModule {
 public:
  explicit AnimationModule(Engine& engine);
  static AnimationModule* Get();

  void Animate() override;

  Registry<Animation> playing;
  Registry<class Animator> animators;
  Registry<class ParticleSystem> particles;
  uint32_t next_particle_seed = 1;  // per engine, so a seeded run repeats
};

// Sets the alpha of a UI object: its CanvasGroup's if it has one, else that of every image and text
// on it and below it.
void SetUiAlpha(Transform* target, float alpha);

}  // namespace platform
