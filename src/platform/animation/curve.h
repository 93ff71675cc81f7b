// Animation curves: keys (time, value, in and out tangents) joined by cubic Hermite segments, with a
// wrap mode before the first and after the last key. An infinite tangent makes a step: the value holds
// until the next key.
//
// In templates and data files a curve is written as
//   0.5                                       a constant
//   [[0, 0], [0.5, 1], [1, 0]]                keys [time, value], tangents made smooth
//   [[0, 0, 0, 2], [1, 1, 2, 0]]              keys [time, value, inTangent, outTangent]
//   {"keys": [...], "tangents": "Linear", "preWrapMode": "Clamp", "postWrapMode": "Loop"}
// "tangents" (Smooth, Linear, Flat, Step) shapes the keys written without tangents; "wrapMode" sets
// both wrap modes at once. Keys may also be objects {"time", "value", "inTangent", "outTangent"}, and
// a tangent may be "step". Keys must be in time order.
#pragma once

#include <limits>
#include <vector>

#include "platform/core/fields.h"
#include "platform/reactive/block_pool.h"

namespace platform {

enum class CurveWrap { Clamp, Loop, PingPong };
// How tangents are made for keys that do not give their own.
enum class CurveTangents { Smooth, Linear, Flat, Step };

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
  static constexpr float kStep = std::numeric_limits<float>::infinity();
};

class AnimationCurve {
 public:
  // Pooled: templates read their curves anew for every object built from them.
  using Keys = PooledVector<Keyframe>;

  AnimationCurve() = default;
  // Keys are sorted by time; their tangents are used as given.
  explicit AnimationCurve(Keys keys);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

  // The value at `time`; 0 for a curve without keys.
  float Evaluate(float time) const;

  // Adds a key in time order (a key at the same time replaces it); returns its index.
  int AddKey(const Keyframe& key);
  int AddKey(float time, float value);
  // Recomputes every key's tangents (smooth: clamped Catmull-Rom, flat at local extremes).
  void SetTangents(CurveTangents mode);

  const Keys& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  bool empty() const { return keys_.empty(); }
  float StartTime() const { return keys_.empty() ? 0.f : keys_.front().time; }
  float EndTime() const { return keys_.empty() ? 0.f : keys_.back().time; }

  CurveWrap preWrapMode = CurveWrap::Clamp;
  CurveWrap postWrapMode = CurveWrap::Clamp;

 private:
  friend struct FieldCodec<AnimationCurve>;
  void MakeTangents(CurveTangents mode, const std::vector<bool>* keep);
  Keys keys_;
};

template <>
struct FieldCodec<AnimationCurve> {
  static void Read(const json& j, AnimationCurve& out, LoadContext& ctx);
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::CurveWrap, "Clamp", "Loop", "PingPong");
CONVOY_ENUM_NAMES(platform::CurveTangents, "Smooth", "Linear", "Flat", "Step");
