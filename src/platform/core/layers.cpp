/*
 * Turns layer names into indices and bit masks, and answers which layers collide. All lookups go
 * through one table that T() fills on first use, from built-in defaults overlaid with the settings
 * asset, and Reset() makes the next lookup fill it again. Each layer has a 32-bit row of the
 * layers it collides with, and writers update both rows of a pair so the matrix stays symmetric.
 * The LayerMask codec uses the same names for data fields, while Problems() judges an asset
 * without touching the table.
 */
#include "platform/core/layers.h"

#include <array>

#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/types.h"
#include "platform/core/validation.h"

namespace platform {

void LayerSettings::Fields(FieldTable& t) {
  t.Add("names", &LayerSettings::names);
  t.Add("ignoreCollisions", &LayerSettings::ignoreCollisions);
}
CONVOY_ASSET(LayerSettings);

namespace layers {
namespace {
struct Table {
  bool loaded = false;
  const LayerSettings* settings = nullptr;
  std::array<std::string, kCount> names;
  std::array<uint32_t, kCount> collide;
};
Table& T() {
  static Table t;
  if (!t.loaded) {
    // Set before the asset is loaded, so a call that comes back here during the load gets the
    // defaults instead of starting a second load.
    t.loaded = true;
    t.names = {};
    t.names[0] = "Default";
    t.names[1] = "TransparentFX";
    t.names[2] = "Ignore Raycast";
    t.names[4] = "Water";
    t.names[5] = "UI";
    // Every pair collides until cleared. The refill also drops what SetIgnoreCollision changed
    // before a Reset().
    t.collide.fill(0xffffffffu);
    t.settings = nullptr;
    if (Resources::Exists("Settings/Layers")) {
      t.settings = Resources::Load<LayerSettings>("Settings/Layers");
      if (t.settings) {
        for (const auto& e : Problems(*t.settings, Resources::FileOf("Settings/Layers"))) LogError(e);
        // An empty entry keeps the built-in name: {"", "Unit"} leaves layer 0 as "Default" and
        // renames layer 1 to "Unit".
        for (size_t i = 0; i < t.settings->names.size() && i < kCount; ++i)
          if (!t.settings->names[i].empty()) t.names[i] = t.settings->names[i];
        // Pairs are resolved after the names are merged, so they can use both built-in names and
        // those from the asset.
        for (const auto& pair : t.settings->ignoreCollisions) {
          if (pair.size() != 2) continue;  // reported by the data check
          int a = -1, b = -1;
          for (int i = 0; i < kCount; ++i) {
            if (t.names[static_cast<size_t>(i)] == pair[0]) a = i;
            if (t.names[static_cast<size_t>(i)] == pair[1]) b = i;
          }
          if (a < 0 || b < 0) continue;
          // For layers 8 and 9 this clears bit 9 in row 8, and the next line clears bit 8 in row
          // 9. A layer paired with itself clears the same bit twice.
          t.collide[static_cast<size_t>(a)] &= ~(1u << b);
          t.collide[static_cast<size_t>(b)] &= ~(1u << a);
        }
      }
    }
  }
  return t;
}
bool Valid(int i) { return i >= 0 && i < kCount; }
}  // namespace

int FromName(const std::string& name) {
  // Unnamed slots hold empty strings, so without this test an empty name would match the first of
  // them.
  if (name.empty()) return -1;
  const auto& n = T().names;
  for (int i = 0; i < kCount; ++i)
    if (n[static_cast<size_t>(i)] == name) return i;
  return -1;
}

const std::string& Name(int index) {
  // Gives an index out of range a string that outlives the call, since the result is a reference.
  static const std::string none;
  if (!Valid(index)) return none;
  return T().names[static_cast<size_t>(index)];
}

uint32_t Mask(std::initializer_list<const char*> names) {
  uint32_t m = 0;
  for (const char* n : names)
    if (int i = FromName(n); i >= 0) m |= 1u << i;
  return m;
}

const LayerSettings* Settings() { return T().settings; }

// Only drops the flag; the old contents stay in place until the next call of T() overwrites them.
void Reset() { T().loaded = false; }

bool Collide(int a, int b) {
  if (!Valid(a) || !Valid(b)) return false;
  // Row a shifted right by b leaves b's bit lowest. The range test above also keeps the shift
  // below 32.
  return (T().collide[static_cast<size_t>(a)] >> b) & 1u;
}

uint32_t CollisionMask(int layer) { return Valid(layer) ? T().collide[static_cast<size_t>(layer)] : 0u; }

void SetIgnoreCollision(int a, int b, bool ignore) {
  if (!Valid(a) || !Valid(b)) return;
  auto& c = T().collide;
  if (ignore) {
    c[static_cast<size_t>(a)] &= ~(1u << b);
    c[static_cast<size_t>(b)] &= ~(1u << a);
  } else {
    c[static_cast<size_t>(a)] |= 1u << b;
    c[static_cast<size_t>(b)] |= 1u << a;
  }
}

// Reads only its arguments, never T(), because T() calls it in the middle of loading.
std::vector<std::string> Problems(const LayerSettings& s, const std::string& file) {
  std::vector<std::string> out;
  if (s.names.size() > static_cast<size_t>(kCount))
    out.push_back(file + ": /names: " + std::to_string(s.names.size()) + " names given, at most 32 layers exist");
  auto known = [&](const std::string& n) {
    if (n.empty()) return false;
    for (size_t i = 0; i < s.names.size() && i < static_cast<size_t>(kCount); ++i)
      if (s.names[i] == n) return true;
    return n == "Default" || n == "TransparentFX" || n == "Ignore Raycast" || n == "Water" || n == "UI";
  };
  for (size_t i = 0; i < s.ignoreCollisions.size(); ++i) {
    const auto& pair = s.ignoreCollisions[i];
    const std::string at = file + ": /ignoreCollisions/" + std::to_string(i);
    if (pair.size() != 2) {
      out.push_back(at + ": expected a pair of layer names, found " + std::to_string(pair.size()) + " names");
      continue;
    }
    for (const auto& n : pair)
      if (!known(n)) out.push_back(at + ": unknown layer \"" + n + "\"");
  }
  return out;
}
}  // namespace layers

void FieldCodec<LayerMask>::Read(const json& j, LayerMask& out, LoadContext& ctx) {
  auto bit = [&](const json& n) -> uint32_t {
    if (!n.is_string()) {
      ctx.Error("expected a layer name, found " + JsonTypeName(n));
      return 0;
    }
    const int i = layers::FromName(n.get<std::string>());
    if (i < 0) {
      ctx.Error("unknown layer \"" + n.get<std::string>() + "\"");
      return 0;
    }
    return 1u << i;
  };
  if (j.is_number_integer()) {
    const int64_t v = j.get<int64_t>();
    // Accepts both signed and unsigned spellings of 32 bits: -1 becomes 0xffffffff, every layer,
    // just as 4294967295 does. A number outside the range leaves the field as it was.
    if (v < -2147483648LL || v > 0xffffffffLL) {
      ctx.Error("layer mask " + std::to_string(v) + " does not fit in 32 bits");
      return;
    }
    out.value = static_cast<uint32_t>(v);
  } else if (j.is_string()) {
    // An unknown name reports an error and leaves an empty mask, not the field's earlier value.
    out.value = bit(j);
  } else if (j.is_array()) {
    uint32_t m = 0;
    for (size_t i = 0; i < j.size(); ++i) {
      PathScope s(ctx, i);
      // A bad entry adds no bits, so the valid names beside it still count.
      m |= bit(j[i]);
    }
    out.value = m;
  } else {
    ctx.Error("expected a layer mask (an integer, a layer name or an array of names), found " + JsonTypeName(j));
  }
}

namespace {
void CheckLayerSettings(std::vector<std::string>& errors) {
  // The asset is optional, so its absence is no error.
  if (!Resources::Exists("Settings/Layers")) return;
  const LayerSettings* s = Resources::Load<LayerSettings>("Settings/Layers");
  if (!s) return;  // the per-file check reports why
  auto e = layers::Problems(*s, Resources::FileOf("Settings/Layers"));
  errors.insert(errors.end(), e.begin(), e.end());
}
}  // namespace
CONVOY_DATA_CHECK("layers", CheckLayerSettings);

}  // namespace platform
