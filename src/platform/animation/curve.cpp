/*
 * Evaluates keyed curves as cubic segments and reads them from JSON. Everything rests on keys
 * being sorted by time: the constructor sorts, AddKey inserts in place, the reader refuses keys
 * out of order, and Evaluate relies on it for a binary search. Tangents are stored in the keys and
 * made in advance from their neighbours, so changing a key leaves the tangents around it as they
 * were until they are remade. The reader passes flags to MakeTangents to protect tangents written
 * in the data.
 */
#include "platform/animation/curve.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

AnimationCurve::AnimationCurve(Keys keys) : keys_(std::move(keys)) {
  // Compares times only, so keys sharing a time keep their given order and the curve jumps from
  // the first one's value to the last one's.
  const auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; };
  // Sorting would take a scratch buffer even for keys already in order.
  if (!std::is_sorted(keys_.begin(), keys_.end(), earlier)) std::stable_sort(keys_.begin(), keys_.end(), earlier);
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
  AnimationCurve c({{t0, v, 0, 0}, {t1, v, 0, 0}});
  return c;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // With this slope at both ends the cubic reduces to a straight line: 0 to 2 over 4 seconds gives
  // 0.5. Equal times would divide by zero, so they get 0.
  const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.f;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  // Zero tangents at both ends give 3s^2 - 2s^3, so a quarter of the way in time covers about
  // 0.156 of the change in value.
  return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

int AnimationCurve::AddKey(const Keyframe& key) {
  // Finds the first key not earlier than the new one: either the key to replace or the place to
  // insert before. Neighbouring tangents are not touched.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) {
    *it = key;
  } else {
    it = keys_.insert(it, key);
  }
  return static_cast<int>(it - keys_.begin());
}

int AnimationCurve::AddKey(float time, float value) {
  const int i = AddKey(Keyframe{time, value, 0, 0});
  // Remakes the tangents of the whole curve, including those passed in earlier through the
  // Keyframe overload.
  MakeTangents(CurveTangents::Smooth, nullptr);
  return i;
}

void AnimationCurve::SetTangents(CurveTangents mode) { MakeTangents(mode, nullptr); }

// `keep` (two flags per key: in, out) marks tangents given by the author, which stay as they are.
void AnimationCurve::MakeTangents(CurveTangents mode, const std::vector<bool>* keep) {
  const size_t n = keys_.size();
  auto slope = [&](size_t a, size_t b) {
    const float dt = keys_[b].time - keys_[a].time;
    return dt > 0 ? (keys_[b].value - keys_[a].value) / dt : 0.f;
  };
  for (size_t i = 0; i < n; ++i) {
    float in = 0, out = 0;
    // An end key has a neighbour on one side only. The missing slope is 0 here, and the Linear and
    // Smooth cases use the existing side for both tangents.
    const float left = i > 0 ? slope(i - 1, i) : 0.f;
    const float right = i + 1 < n ? slope(i, i + 1) : 0.f;
    switch (mode) {
      case CurveTangents::Flat: break;
      case CurveTangents::Step: in = out = Keyframe::kStep; break;
      case CurveTangents::Linear:
        in = i > 0 ? left : right;
        out = i + 1 < n ? right : left;
        break;
      // For times 0, 1, 2 with values 0, 1, 10 the middle key has left slope 1 and right slope 9.
      // The slope across both neighbours is 5, but the limit of 3 times the smaller side cuts it
      // to 3. copysign keeps the direction for falling curves.
      case CurveTangents::Smooth:
        if (i == 0) {
          in = out = right;
        } else if (i + 1 == n) {
          in = out = left;
        } else if (left * right <= 0) {
          in = out = 0;  // a peak, a trough or a plateau: no overshoot
        } else {
          const float t = (keys_[i + 1].value - keys_[i - 1].value) / (keys_[i + 1].time - keys_[i - 1].time);
          // Limit the slope so the segments stay monotonic between their keys.
          const float limit = 3.f * std::min(std::abs(left), std::abs(right));
          in = out = std::copysign(std::min(std::abs(t), limit), t);
        }
        break;
    }
    if (!keep || !(*keep)[2 * i]) keys_[i].inTangent = in;
    if (!keep || !(*keep)[2 * i + 1]) keys_[i].outTangent = out;
  }
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0.f;
  const Keyframe& first = keys_.front();
  const Keyframe& last = keys_.back();
  const float span = last.time - first.time;
  // A single key, or keys all at one time, make a constant. Returning here also keeps a zero span
  // out of the wrap functions.
  if (keys_.size() == 1 || span <= 0) return first.value;
  // Wrapping works on the offset from the first key, which need not be at time 0: with keys from 1
  // to 3 and v = 3.5, Repeat gets an offset of 2.5 and a span of 2.
  auto wrap = [&](CurveWrap mode, float v) {
    switch (mode) {
      case CurveWrap::Loop: return first.time + math::Repeat(v - first.time, span);
      case CurveWrap::PingPong: return first.time + math::PingPong(v - first.time, span);
      case CurveWrap::Clamp: break;
    }
    return std::clamp(v, first.time, last.time);
  };
  if (t < first.time) t = wrap(preWrapMode, t);
  if (t > last.time) t = wrap(postWrapMode, t);
  // NaN (a NaN time, or infinity wrapped) compares false everywhere and would index past the last key.
  if (std::isnan(t)) return first.value;
  // Past these two returns t lies strictly between the first and last key, so the search can't
  // return begin or end and both neighbours exist.
  if (t <= first.time) return first.value;
  if (t >= last.time) return last.value;

  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& k1 = *it;
  const Keyframe& k0 = *(it - 1);
  const float dt = k1.time - k0.time;
  if (dt <= 0) return k1.value;
  // One infinite tangent on either side is enough to hold the value. This must precede the cubic,
  // where infinity would produce infinite or NaN results.
  if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
  const float s = (t - k0.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  // Hermite weights for s in 0..1. Tangents are slopes per unit of time, so they are scaled by dt.
  // With keys (0, 0) and (2, 4), flat tangents and t = 0.5, s is 0.25, h01 is 0.15625 and the
  // result is 0.625.
  const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

// ---- data files ---------------------------------------------------------------------------------

namespace {

bool ReadTangent(const json& j, float& out, LoadContext& ctx) {
  if (j.is_number()) {
    if (!FitsFloat(j, ctx)) return false;
    out = j.get<float>();
    return true;
  }
  // JSON has no literal for infinity, so a step is written as a word.
  if (j.is_string() && j.get<std::string>() == "step") {
    out = Keyframe::kStep;
    return true;
  }
  ctx.Error("expected a tangent (a number or \"step\"), found " + JsonTypeName(j));
  return false;
}

// One key; `given` receives which tangents the author wrote.
bool ReadKey(const json& j, Keyframe& k, bool given[2], LoadContext& ctx) {
  // Reset first because the caller's array is uninitialised and the short array form never sets
  // it.
  given[0] = given[1] = false;
  if (j.is_array()) {
    if ((j.size() != 2 && j.size() != 4) || !j[0].is_number() || !j[1].is_number()) {
      ctx.Error("expected a key [time, value] or [time, value, inTangent, outTangent]");
      return false;
    }
    if (!FitsFloat(j[0], ctx) || !FitsFloat(j[1], ctx)) return false;
    k.time = j[0].get<float>();
    k.value = j[1].get<float>();
    if (j.size() == 4) {
      // Four numbers fix both tangents, so the curve's tangent mode no longer affects this key.
      given[0] = given[1] = true;
      return ReadTangent(j[2], k.inTangent, ctx) && ReadTangent(j[3], k.outTangent, ctx);
    }
    return true;
  }
  if (j.is_object()) {
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      PathScope s(ctx, it.key());
      if (it.key() == "time" || it.key() == "value") {
        if (!it.value().is_number()) {
          ctx.Error("expected a number, found " + JsonTypeName(it.value()));
          ok = false;
          continue;
        }
        if (!FitsFloat(it.value(), ctx)) {
          ok = false;
          continue;
        }
        (it.key() == "time" ? k.time : k.value) = it.value().get<float>();
      } else if (it.key() == "inTangent" || it.key() == "outTangent") {
        const int i = it.key() == "inTangent" ? 0 : 1;
        // Each side is flagged separately: a key with only "inTangent" still gets its out tangent
        // from the mode.
        given[i] = ReadTangent(it.value(), i == 0 ? k.inTangent : k.outTangent, ctx);
        ok = ok && given[i];
      } else {
        ctx.Error("unknown key field \"" + it.key() + "\" (time, value, inTangent, outTangent)");
        ok = false;
      }
    }
    if (!j.contains("time") || !j.contains("value")) {
      ctx.Error("a key needs \"time\" and \"value\"");
      ok = false;
    }
    return ok;
  }
  ctx.Error("expected a key, found " + JsonTypeName(j));
  return false;
}

}  // namespace

void FieldCodec<AnimationCurve>::Read(const json& j, AnimationCurve& out, LoadContext& ctx) {
  if (j.is_number()) {
    // A lone key at time 0 evaluates to its value at every time.
    if (FitsFloat(j, ctx)) out = AnimationCurve({{0, j.get<float>(), 0, 0}});
    return;
  }
  // Everything is read into a local curve and moved to `out` at the end, so a failed read leaves
  // the previous curve intact.
  AnimationCurve c;
  CurveTangents mode = CurveTangents::Smooth;
  const json* keys = nullptr;
  if (j.is_array()) {
    keys = &j;
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      PathScope s(ctx, it.key());
      if (it.key() == "keys")
        keys = &it.value();
      else if (it.key() == "tangents")
        FieldCodec<CurveTangents>::Read(it.value(), mode, ctx);
      else if (it.key() == "preWrapMode")
        FieldCodec<CurveWrap>::Read(it.value(), c.preWrapMode, ctx);
      else if (it.key() == "postWrapMode")
        FieldCodec<CurveWrap>::Read(it.value(), c.postWrapMode, ctx);
      else if (it.key() == "wrapMode") {
        // Sets both sides; if a single-side field is present too, whichever is iterated later
        // wins.
        FieldCodec<CurveWrap>::Read(it.value(), c.preWrapMode, ctx);
        c.postWrapMode = c.preWrapMode;
      } else if (it.key() != "$comment")
        ctx.Error("unknown curve field \"" + it.key() + "\" (keys, tangents, wrapMode, preWrapMode, postWrapMode)");
    }
    if (!keys) {
      ctx.Error("a curve needs \"keys\"");
      return;
    }
  } else {
    ctx.Error("expected a curve (a number, an array of keys or an object with \"keys\"), found " + JsonTypeName(j));
    return;
  }
  // Optional because only the object form has a "keys" step in its error path, and declared here
  // so that it lasts through the loop below.
  std::optional<PathScope> in_keys;
  if (j.is_object()) in_keys.emplace(ctx, "keys");
  if (!keys->is_array()) {
    ctx.Error("expected an array of keys, found " + JsonTypeName(*keys));
    return;
  }
  std::vector<bool> keep;
  bool ok = true;
  for (size_t i = 0; i < keys->size(); ++i) {
    PathScope si(ctx, i);
    Keyframe k;
    bool given[2];
    if (!ReadKey((*keys)[i], k, given, ctx)) {
      ok = false;
      continue;
    }
    // Keys are appended directly, bypassing the sorting constructor, so order has to be enforced
    // here. Equal times are refused as well.
    if (!c.keys_.empty() && k.time <= c.keys_.back().time) {
      ctx.Error("keys must be in increasing time order (" + std::to_string(k.time) + " after " +
                std::to_string(c.keys_.back().time) + ")");
      ok = false;
      continue;
    }
    c.keys_.push_back(k);
    // Two flags per accepted key, in then out, pushed together with the key so that MakeTangents
    // can index them as 2i and 2i + 1.
    keep.push_back(given[0]);
    keep.push_back(given[1]);
  }
  // Checked after the loop so that every bad key is reported; a single one discards the whole
  // curve.
  if (!ok) return;
  // An empty key array gets this far and gives a curve that evaluates to 0.
  c.MakeTangents(mode, &keep);
  out = std::move(c);
}

}  // namespace platform
