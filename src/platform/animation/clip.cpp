/*
 * Builds animation clips from JSON or from code, turning each track's keys into one curve per
 * component. An inline clip is read field by field through the same table that describes clip
 * assets, its tracks pass through ReadTrackObject, and both they and AddTrack end in BuildTrack.
 * Errors go to the load context and reading continues, so a faulty track is dropped while its
 * siblings stay. Refresh must follow any change to the tracks, because a clip without a set length
 * relies on the cached last key time.
 */
#include "platform/animation/clip.h"

#include <algorithm>

#include "platform/core/types.h"

namespace platform {

CONVOY_ASSET(AnimationClip);

namespace {

ClipTrack BuildTrack(const std::string& path, ClipProperty property, const std::vector<std::pair<float, Vec3>>& keys,
                     ClipInterpolation interpolation) {
  ClipTrack t;
  t.path = path;
  t.property = property;
  CurveTangents mode = CurveTangents::Linear;
  if (interpolation == ClipInterpolation::Smooth) mode = CurveTangents::Smooth;
  // Comes last so that it overrides the requested interpolation: an active flag has no meaningful
  // values between 0 and 1, even in a Smooth track.
  if (interpolation == ClipInterpolation::Step || property == ClipProperty::Active) mode = CurveTangents::Step;
  // Components() depends on the property set above. For active and alpha only curves[0] is filled;
  // the other two stay empty.
  for (int c = 0; c < t.Components(); ++c) {
    AnimationCurve::Keys k;
    k.reserve(keys.size());
    for (const auto& [time, v] : keys) k.push_back({time, v[c], 0, 0});
    // The constructor sorts the keys, so AddTrack accepts them in any order. Tangents come after
    // that, since they are derived from neighbouring keys; the zeros stored above are
    // placeholders.
    t.curves[c] = AnimationCurve(std::move(k));
    t.curves[c].SetTangents(mode);
  }
  return t;
}

// Shorthand forms return from their case, while a `break` leads to the three-number read at the
// end. A scale of 1.5 becomes (1.5, 1.5, 1.5), and a position [3, 4] becomes (3, 4, 0).
bool ReadKeyValue(ClipProperty p, const json& j, Vec3& out, LoadContext& ctx) {
  switch (p) {
    case ClipProperty::Active:
      if (j.is_boolean() || j.is_number()) {
        // Any nonzero number counts as true, so 0.5 is stored as 1.
        out.x = (j.is_boolean() ? j.get<bool>() : j.get<double>() != 0) ? 1.f : 0.f;
        return true;
      }
      ctx.Error("expected true or false, found " + JsonTypeName(j));
      return false;
    case ClipProperty::Alpha:
      if (j.is_number()) {
        if (!FitsFloat(j, ctx)) return false;
        out.x = j.get<float>();
        return true;
      }
      ctx.Error("expected a number (alpha 0..1), found " + JsonTypeName(j));
      return false;
    case ClipProperty::Scale:
      if (j.is_number()) {
        if (!FitsFloat(j, ctx)) return false;
        out = Vec3(j.get<float>());
        return true;
      }
      break;
    case ClipProperty::Position:
      if (j.is_array() && j.size() == 2) {
        float f[2];
        if (!detail::ReadFloats<2>(j, f, ctx)) return false;
        out = {f[0], f[1], 0};
        return true;
      }
      break;
    case ClipProperty::Rotation: break;
  }
  float f[3];
  if (!detail::ReadFloats<3>(j, f, ctx)) return false;
  out = {f[0], f[1], f[2]};
  return true;
}

// Appends one track per property, all sharing the object's path and interpolation: an object with
// both "scale" and "alpha" yields two tracks.
void ReadTrackObject(const json& j, std::vector<ClipTrack>& out, LoadContext& ctx) {
  if (!j.is_object()) {
    ctx.Error("expected a track object {\"path\": ..., \"alpha\": [[time, value], ...]}, found " + JsonTypeName(j));
    return;
  }
  std::string path;
  ClipInterpolation interpolation = ClipInterpolation::Linear;
  if (j.contains("path")) {
    PathScope s(ctx, "path");
    FieldCodec<std::string>::Read(j["path"], path, ctx);
  }
  if (j.contains("interpolation")) {
    PathScope s(ctx, "interpolation");
    FieldCodec<ClipInterpolation>::Read(j["interpolation"], interpolation, ctx);
  }
  bool any = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "path" || key == "interpolation" || key == "$comment") continue;
    any = true;  // an unknown property is reported on its own
    PathScope s(ctx, key);
    const auto& names = EnumNames<ClipProperty>::kNames;
    auto found = std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; });
    if (found == names.end()) {
      ctx.Error("unknown track property \"" + key + "\" (active, position, rotation, scale, alpha)");
      continue;
    }
    // The position in kNames is used as the enum value, so the names must stay in the order of
    // ClipProperty: "scale" at index 3 becomes Scale.
    const auto property = static_cast<ClipProperty>(found - names.begin());
    if (!it.value().is_array() || it.value().empty()) {
      ctx.Error("expected a list of keys [[time, value], ...]");
      continue;
    }
    std::vector<std::pair<float, Vec3>> keys;
    // A bad key doesn't end the loop, so one load reports the errors of all keys. The property's
    // track is then left out whole rather than built with gaps.
    bool ok = true;
    for (size_t i = 0; i < it.value().size(); ++i) {
      PathScope si(ctx, i);
      const json& k = it.value()[i];
      if (!k.is_array() || k.size() != 2 || !k[0].is_number()) {
        ctx.Error("expected a key [time, value]");
        ok = false;
        continue;
      }
      if (!FitsFloat(k[0], ctx)) {
        ok = false;
        continue;
      }
      const float time = k[0].get<float>();
      if (time < 0) {
        ctx.Error("a key's time must not be negative");
        ok = false;
        continue;
      }
      // Compared with the last accepted key. Equal times are refused too, so no segment of a
      // loaded track has zero duration.
      if (!keys.empty() && time <= keys.back().first) {
        ctx.Error("keys must be in increasing time order");
        ok = false;
        continue;
      }
      Vec3 v(0);
      // Puts index 1 in the error path, pointing at the value half of the [time, value] pair.
      PathScope sv(ctx, 1);
      if (!ReadKeyValue(property, k[1], v, ctx)) {
        ok = false;
        continue;
      }
      keys.emplace_back(time, v);
    }
    if (ok) out.push_back(BuildTrack(path, property, keys, interpolation));
  }
  if (!any) ctx.Error("a track needs at least one of active, position, rotation, scale, alpha");
}

}  // namespace

void AnimationClip::Fields(FieldTable& t) {
  t.Add("name", &AnimationClip::clipName_)
      .Add("length", &AnimationClip::length_)
      .Add("wrapMode", &AnimationClip::wrapMode)
      .Add("tracks", &AnimationClip::tracks);
}

AnimationClip& AnimationClip::AddTrack(const std::string& path, ClipProperty property,
                                       const std::vector<std::pair<float, Vec3>>& keys,
                                       ClipInterpolation interpolation) {
  tracks.push_back(BuildTrack(path, property, keys, interpolation));
  Refresh();
  return *this;
}

void AnimationClip::Refresh() {
  // Starts from 0 so that removed tracks no longer count. Tracks ending at 0.25 and 0.4 give 0.4;
  // a clip without keys gives 0.
  keys_end_ = 0;
  for (const auto& t : tracks)
    for (int c = 0; c < t.Components(); ++c) keys_end_ = std::max(keys_end_, t.curves[c].EndTime());
}

void FieldCodec<std::vector<ClipTrack>>::Read(const json& j, std::vector<ClipTrack>& out, LoadContext& ctx) {
  if (!j.is_array()) {
    ctx.Error("expected an array of tracks, found " + JsonTypeName(j));
    return;
  }
  // Cleared only after the type check, so a value that isn't an array leaves the existing tracks
  // in place.
  out.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    PathScope s(ctx, i);
    ReadTrackObject(j[i], out, ctx);
  }
}

void FieldCodec<ClipHandle>::Read(const json& j, ClipHandle& out, LoadContext& ctx) {
  if (j.is_string()) {
    // A null result gives an empty handle without a further message here; only an asset of another
    // type is reported. The handle made from a found clip has no use count and never deletes it,
    // so it must not outlive the cache's copy.
    DataAsset* a = LoadAssetForField(j.get<std::string>(), typeid(AnimationClip), ctx);
    auto* clip = dynamic_cast<AnimationClip*>(a);
    if (a && !clip) ctx.Error("asset \"" + j.get<std::string>() + "\" is not an AnimationClip");
    // The resource cache owns shared clips; the handle only points at them.
    out = clip ? ClipHandle(ClipHandle(), clip) : nullptr;
    return;
  }
  if (!j.is_object()) {
    ctx.Error("expected a clip object or the resource path of a clip, found " + JsonTypeName(j));
    return;
  }
  auto clip = std::make_shared<AnimationClip>();
  const FieldTable& fields = AssetTypeOf<AnimationClip>().fields;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "$comment") continue;
    PathScope s(ctx, it.key());
    const FieldDesc* f = fields.Find(it.key());
    if (!f) {
      ctx.Error("unknown clip field \"" + it.key() + "\" (name, length, wrapMode, tracks)");
      continue;
    }
    f->apply(clip.get(), it.value(), ctx);
  }
  // The error doesn't stop the read: the unnamed clip is still handed out below.
  if (clip->clipName().empty()) ctx.Error("an inline clip needs a \"name\"");
  // Nothing on this path calls OnLoaded, so the key-based length has to be computed here.
  clip->Refresh();
  out = std::move(clip);
}

}  // namespace platform
