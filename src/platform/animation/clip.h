// Legacy animation clips: named, timed tracks that set a child object's active flag, local position,
// rotation, scale or alpha. A clip is data: written inline in an `Animation` component of a template,
// or as its own asset file that several templates share.
//
// A clip:
//   {"name": "Open", "length": 0.25, "wrapMode": "Once", "tracks": [
//      {"path": "Body", "active": [[0, true]]},
//      {"path": "Body", "scale": [[0, [0.8, 0.8, 1]], [0.25, 1]], "interpolation": "Smooth"},
//      {"path": "Body", "alpha": [[0, 0], [0.25, 1]]}]}
// As an asset file ("UI/Clips/PopupOpen.json") it carries "$type": "AnimationClip" and may leave out
// "name" (the file stem is its name). A track names an object below the animated one by path ("" or
// absent: the animated object itself) and holds one or more properties, each a list of keys
// [time, value]:
//   active    true / false (or 1 / 0); holds until the next key
//   position  [x, y, z]: the local position, or for a UI object its anchored position (x, y) and z
//   rotation  [x, y, z]: local Euler angles in degrees
//   scale     [x, y, z] or one number for all three
//   alpha     0..1: the object's CanvasGroup alpha if it has one, otherwise the colour alpha of every
//             image and text on it and below it
// "interpolation" (Linear by default, Smooth or Step) shapes the values between keys. "length" defaults
// to the time of the last key. "wrapMode": Once (play to the end, leave the last pose and stop), Loop,
// PingPong, or Clamp (hold the last pose and keep playing until stopped).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/curve.h"
#include "platform/core/asset.h"

namespace platform {

enum class ClipWrap { Once, Loop, PingPong, Clamp };
enum class ClipProperty { Active, Position, Rotation, Scale, Alpha };
enum class ClipInterpolation { Linear, Smooth, Step };

struct ClipTrack {
  std::string path;  // below the animated object; empty for the object itself
  ClipProperty property = ClipProperty::Position;
  std::array<AnimationCurve, 3> curves;  // x, y, z; active and alpha use the first

  int Components() const { return property == ClipProperty::Active || property == ClipProperty::Alpha ? 1 : 3; }
};

class AnimationClip : public DataAsset {
 public:
  AnimationClip() = default;
  explicit AnimationClip(std::string name, ClipWrap wrap = ClipWrap::Once)
      : wrapMode(wrap), clipName_(std::move(name)) {}

  // The name the clip is played by: its "name", else the asset's file stem.
  const std::string& clipName() const { return clipName_.empty() ? name() : clipName_; }
  // Seconds; the time of the last key unless set.
  float length() const { return length_ > 0 ? length_ : keys_end_; }
  void SetLength(float seconds) { length_ = seconds; }

  ClipWrap wrapMode = ClipWrap::Once;
  std::vector<ClipTrack> tracks;

  // Building clips in code: keys are (time, value); active and alpha use value.x.
  AnimationClip& AddTrack(const std::string& path, ClipProperty property,
                          const std::vector<std::pair<float, Vec3>>& keys,
                          ClipInterpolation interpolation = ClipInterpolation::Linear);
  // Recomputes the length from the keys (called after loading and by AddTrack).
  void Refresh();

  static void Fields(FieldTable& t);
  void OnLoaded() override { Refresh(); }

 private:
  float length_ = 0;
  float keys_end_ = 0;
  std::string clipName_;
};

using ClipHandle = std::shared_ptr<const AnimationClip>;

// An element of a component's clip list: an inline clip object, or the resource path of a clip asset.
template <>
struct FieldCodec<ClipHandle> {
  static void Read(const json& j, ClipHandle& out, LoadContext& ctx);
};
template <>
struct FieldCodec<std::vector<ClipTrack>> {
  static void Read(const json& j, std::vector<ClipTrack>& out, LoadContext& ctx);
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::ClipWrap, "Once", "Loop", "PingPong", "Clamp");
CONVOY_ENUM_NAMES(platform::ClipInterpolation, "Linear", "Smooth", "Step");
// Track property names as clips write them.
CONVOY_ENUM_NAMES(platform::ClipProperty, "active", "position", "rotation", "scale", "alpha");
