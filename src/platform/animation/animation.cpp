/*
 * Plays keyframed clips by writing curve values into the transforms, active flags and alpha of
 * target objects. Play selects a clip and joins the module's `playing` registry; each frame
 * AnimationModule::Animate calls Advance, which moves the clock and passes through Sample to
 * Apply. Stop leaves the registry and drops the cached targets. Since a track can switch off the
 * very object that plays it, Stop may run in the middle of Apply, and the code after each such
 * call allows for that.
 */
#include "platform/animation/animation.h"

#include <cmath>

#include "platform/animation/animator.h"
#include "platform/animation/particles.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/render/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"

namespace platform {

CONVOY_COMPONENT(Animation);
CONVOY_WORLD_MODULE(300, "animation", { return std::make_unique<AnimationModule>(engine); });

void Animation::Fields(FieldTable& t) {
  t.Add("clips", &Animation::clips)
      .Add("clip", &Animation::clip)
      .Add("playAutomatically", &Animation::playAutomatically)
      .Add("speed", &Animation::speed);
}

void Animation::OnAttach() {
  if (!module_) module_ = AnimationModule::Get();
}

void Animation::OnEnable() {
  // Testing for a default clip first keeps an Animation without one from logging a warning at
  // every enable.
  if (playAutomatically && DefaultClip()) Play();
}

void Animation::OnDisable() { Stop(); }

const AnimationClip* Animation::GetClip(const std::string& name) const {
  for (const auto& c : clips)
    if (c && c->clipName() == name) return c.get();
  return nullptr;
}

const AnimationClip* Animation::DefaultClip() const {
  if (clip.empty()) return clips.empty() ? nullptr : clips.front().get();
  return GetClip(clip);
}

void Animation::AddClip(ClipHandle c) {
  if (!c) return;
  for (auto& existing : clips)
    if (existing && existing->clipName() == c->clipName()) {
      // A replaced clip that is playing carries on to its end, because current_handle_ still holds
      // the old one.
      existing = std::move(c);
      return;
    }
  clips.push_back(std::move(c));
}

bool Animation::Play() {
  const AnimationClip* c = DefaultClip();
  if (!c) {
    LogWarning("Animation on " + (gameObject() ? gameObject()->Path() : std::string("?")) + " has no default clip");
    return false;
  }
  return Play(c->clipName());
}

bool Animation::Play(const std::string& name) {
  ClipHandle handle;
  for (const auto& c : clips)
    if (c && c->clipName() == name) handle = c;
  if (!handle) {
    LogWarning("Animation on " + (gameObject() ? gameObject()->Path() : std::string("?")) + " has no clip \"" + name +
               "\"");
    return false;
  }
  current_handle_ = handle;
  current_ = handle.get();
  time_ = 0;
  fresh_ = true;
  // Cached targets belong to the previous clip's tracks, so they are looked up afresh; resetting
  // warned_ lets each Play report a missing object again.
  targets_.assign(current_->tracks.size(), {});
  warned_.assign(current_->tracks.size(), false);
  if (module_) playing_link_.Join(&module_->playing, this);
  return true;
}

void Animation::Stop() {
  current_ = nullptr;
  current_handle_.reset();
  targets_.clear();
  playing_link_.Leave();
}

void Animation::Stop(const std::string& name) {
  if (IsPlaying(name)) Stop();
}

bool Animation::IsPlaying(const std::string& name) const { return current_ && current_->clipName() == name; }

void Animation::SetTime(float seconds) {
  time_ = std::max(0.f, seconds);
  // The next Advance then samples exactly this time instead of adding a frame to it first.
  fresh_ = true;
}

void Animation::Sample() {
  if (!current_) return;
  const float len = current_->length();
  float t = time_;
  // For a clip of length 2 at time 3, Once and Clamp give 2, Loop gives 1, and PingPong gives 1 on
  // its way back. An empty looping clip stays at 0.
  switch (current_->wrapMode) {
    case ClipWrap::Once:
    case ClipWrap::Clamp: t = std::min(t, len); break;
    case ClipWrap::Loop: t = len > 0 ? math::Repeat(t, len) : 0.f; break;
    case ClipWrap::PingPong: t = len > 0 ? math::PingPong(t, len) : 0.f; break;
  }
  Apply(t);
}

bool Animation::Advance(float dt) {
  if (!current_) return false;
  if (fresh_)
    fresh_ = false;
  else
    time_ += dt * speed;
  const float len = current_->length();
  if (len > 0 && current_->wrapMode == ClipWrap::Loop) time_ = std::fmod(time_, len);
  // A full there-and-back takes twice the length. With length 2, time 2.5 must stay 2.5 to show
  // pose 1.5; wrapping at 2 would show 0.5.
  if (len > 0 && current_->wrapMode == ClipWrap::PingPong) time_ = std::fmod(time_, 2 * len);
  // Decided before sampling, so the final pose is still applied before the clip stops. A Clamp
  // clip never finishes and keeps holding its last pose.
  const bool finished = current_->wrapMode == ClipWrap::Once && time_ >= current_->length();
  Sample();
  if (finished && current_) Stop();
  return !finished;
}

void Animation::Apply(float t) {
  const ClipHandle keep = current_handle_;  // a track may switch this object off, which stops the clip
  const AnimationClip& c = *keep;
  const Ref<Animation> self(this);
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    if (!self) return;
    const ClipTrack& track = c.tracks[i];
    // An earlier track that stopped the clip has emptied targets_; growing it back lets the
    // remaining tracks of this pose still be applied.
    if (i >= targets_.size()) {
      targets_.resize(c.tracks.size());
      warned_.resize(c.tracks.size(), false);
    }
    Transform* target = targets_[i].Get();
    // Looked up on first use and again if the object has gone, so a target that appears later is
    // picked up.
    if (!target) {
      target = track.path.empty() ? transform() : transform()->Find(track.path);
      targets_[i].Reset(target);
      if (!target) {
        if (!warned_[i])
          LogWarning("Clip \"" + c.clipName() + "\" on " + gameObject()->Path() + ": no object \"" + track.path + "\"");
        warned_[i] = true;
        continue;
      }
    }
    const Vec3 v(track.curves[0].Evaluate(t), track.curves[1].Evaluate(t), track.curves[2].Evaluate(t));
    switch (track.property) {
      case ClipProperty::Active: target->gameObject()->SetActive(v.x >= 0.5f); break;
      case ClipProperty::Position:
        if (auto* rt = FindExact<RectTransform>(target->gameObject())) {
          rt->SetAnchoredPosition({v.x, v.y});
          // Read after the anchored position is set, so writing z puts back the new x and y.
          const Vec3 lp = target->LocalPosition();
          if (lp.z != v.z) target->SetLocalPosition({lp.x, lp.y, v.z});
        } else {
          target->SetLocalPosition(v);
        }
        break;
      case ClipProperty::Rotation: target->SetLocalRotation(math::Euler(v)); break;
      case ClipProperty::Scale: target->SetLocalScale(v); break;
      case ClipProperty::Alpha: SetUiAlpha(target, v.x); break;
    }
  }
}

void SetUiAlpha(Transform* target, float alpha) {
  GameObject* go = target->gameObject();
  if (auto* g = FindExact<CanvasGroup>(go)) {
    g->alpha = alpha;
    return;
  }
  for (Graphic* gr : go->GetComponentsInChildren<Graphic>(true)) gr->SetAlpha(alpha);
}

// ---- AnimationModule ------------------------------------------------------------------------------

AnimationModule::AnimationModule(Engine&) {}

AnimationModule* AnimationModule::Get() { return CurrentModule<AnimationModule>(); }

// Clips go first, then animators, then particles, so an animator has the last word on a property
// both write. Snapshots are walked because a finishing clip leaves `playing` during its own
// Advance.
void AnimationModule::Animate() {
  const float dt = Time::deltaTime();
  if (!playing.empty())
    for (const auto& a : playing.Snapshot())
      if (a && a->isActiveAndEnabled()) a->Advance(dt);
  if (!animators.empty())
    for (const auto& a : animators.Snapshot())
      if (a && a->isActiveAndEnabled()) a->Step(dt);
  if (!particles.empty())
    for (const auto& p : particles.Snapshot())
      if (p && p->gameObject()->activeInHierarchy()) p->Simulate(dt);
}

}  // namespace platform
