// Tuning fields of components and data assets: each class declares its fields once, in one table
// (name and member; the default is the member's initial value). The table loads them from JSON,
// rejects unknown fields, and lets the data validator check files without building anything.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace platform {

using json = nlohmann::json;

class GameObject;

// Resolves object references ("Body/Gun#Weapon") inside the template being built or checked.
class RefBinder {
 public:
  virtual ~RefBinder() = default;
  // `accepts` tells whether an object is of the referenced type; `assign` (may be empty when only
  // checking) receives the found object.
  virtual void Defer(const std::string& path, const std::string& where, bool (*accepts)(const Object*),
                     const char* type_name, std::function<void(Object*)> assign) = 0;
};

// Where a value is read from, for error messages: the file and the JSON path inside it.
class LoadContext {
 public:
  // A named file is kept; a file given as a lasting string (a template's own record of where its
  // parts came from) is only referred to, since templates are instantiated during play.
  LoadContext(std::string&& file, std::vector<std::string>* errors)
      : owned_(std::move(file)), file_(&owned_), errors_(errors) {}
  LoadContext(const std::string& file, std::vector<std::string>* errors) : file_(&file), errors_(errors) {}
  LoadContext(const LoadContext&) = delete;
  LoadContext& operator=(const LoadContext&) = delete;

  const std::string& File() const { return *file_; }
  std::string Where() const;
  void Error(const std::string& message);
  bool HasErrors() const { return errors_ && !errors_->empty(); }
  std::vector<std::string>* Errors() const { return errors_; }

  void Push(const std::string& key) { path_.push_back(key); }
  void Push(size_t index) { path_.push_back(std::to_string(index)); }
  void Pop() { path_.pop_back(); }

  RefBinder* binder = nullptr;
  // True while checking a file; references to other assets are checked without instantiating.
  bool checking = false;

 private:
  std::string owned_;
  const std::string* file_;
  std::vector<std::string> path_;
  std::vector<std::string>* errors_;
};

struct PathScope {
  PathScope(LoadContext& c, const std::string& k) : ctx(c) { ctx.Push(k); }
  PathScope(LoadContext& c, size_t i) : ctx(c) { ctx.Push(i); }
  ~PathScope() { ctx.Pop(); }
  LoadContext& ctx;
};

// Names of an enumeration's values, in value order starting at 0 (CONVOY_ENUM_NAMES).
template <class E>
struct EnumNames {
  static constexpr bool kDefined = false;
};

template <class E>
const char* EnumName(E v) {
  if constexpr (EnumNames<E>::kDefined) {
    const auto& n = EnumNames<E>::kNames;
    const auto i = static_cast<size_t>(v);
    return i < n.size() ? n[i] : "?";
  } else {
    return "?";
  }
}

template <class M, class = void>
struct FieldCodec;  // Read(const json&, M&, LoadContext&)

struct FieldDesc {
  std::string name;
  std::function<void(Object*, const json&, LoadContext&)> apply;
  std::function<void(const json&, LoadContext&)> check;
};

class FieldTable {
 public:
  template <class C, class M>
  FieldTable& Add(const char* name, M C::*member) {
    FieldDesc d;
    d.name = name;
    d.apply = [member](Object* obj, const json& j, LoadContext& ctx) {
      if (auto* c = dynamic_cast<C*>(obj)) FieldCodec<M>::Read(j, c->*member, ctx);
    };
    d.check = [](const json& j, LoadContext& ctx) {
      M scratch{};
      FieldCodec<M>::Read(j, scratch, ctx);
    };
    fields_.push_back(std::move(d));
    return *this;
  }
  const FieldDesc* Find(const std::string& name) const {
    for (const auto& f : fields_)
      if (f.name == name) return &f;
    return nullptr;
  }
  const std::vector<FieldDesc>& All() const { return fields_; }

 private:
  std::vector<FieldDesc> fields_;
};

// ---- codecs ---------------------------------------------------------------------------------

std::string JsonTypeName(const json& j);
// A number for messages: whole numbers in full (up to 1e15), others in six significant digits.
std::string NumberText(double v);
// A readable class name without namespaces ("Weapon" for "game::Weapon").
std::string Demangle(const char* mangled);

template <>
struct FieldCodec<bool> {
  static void Read(const json& j, bool& out, LoadContext& ctx) {
    if (j.is_boolean())
      out = j.get<bool>();
    else if (j.is_number_integer())
      out = j.get<int64_t>() != 0;
    else
      ctx.Error("expected true or false, found " + JsonTypeName(j));
  }
};

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
  static void Read(const json& j, M& out, LoadContext& ctx) {
    using Limits = std::numeric_limits<M>;
    // A value the field cannot hold is refused, never wrapped or cut (and never cast out of range).
    auto refuse = [&] {
      ctx.Error("expected an integer from " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max()) +
                ", found " + j.dump());
    };
    if (j.is_number_unsigned()) {
      const uint64_t v = j.get<uint64_t>();
      if (v > static_cast<uint64_t>(Limits::max())) return refuse();
      out = static_cast<M>(v);
    } else if (j.is_number_integer()) {
      const int64_t v = j.get<int64_t>();
      if ((std::is_unsigned_v<M> && v < 0) || (std::is_signed_v<M> && (v < static_cast<int64_t>(Limits::min()) ||
                                                                       v > static_cast<int64_t>(Limits::max()))))
        return refuse();
      out = static_cast<M>(v);
    } else if (j.is_number_float()) {
      const double d = j.get<double>();
      // Limits::max() + 1 is a power of two, exact as a double.
      const double top = static_cast<double>(Limits::max() / 2 + 1) * 2;
      if (d != std::floor(d)) return ctx.Error("expected an integer, found " + JsonTypeName(j));
      if (d < static_cast<double>(Limits::min()) || d >= top) return refuse();
      out = static_cast<M>(d);
    } else {
      ctx.Error("expected an integer, found " + JsonTypeName(j));
    }
  }
};

// A JSON number that a float holds (1e39 does not: the cast would be undefined); reports it otherwise.
inline bool FitsFloat(const json& j, LoadContext& ctx) {
  if (std::abs(j.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max())) return true;
  ctx.Error("the number " + j.dump() + " is too large for this field");
  return false;
}

template <class M>
struct FieldCodec<M, std::enable_if_t<std::is_floating_point_v<M>>> {
  static void Read(const json& j, M& out, LoadContext& ctx) {
    if (!j.is_number())
      ctx.Error("expected a number, found " + JsonTypeName(j));
    else if (std::is_same_v<M, double> || FitsFloat(j, ctx))
      out = static_cast<M>(j.get<double>());
  }
};

template <>
struct FieldCodec<std::string> {
  static void Read(const json& j, std::string& out, LoadContext& ctx) {
    if (j.is_string())
      out = j.get<std::string>();
    else
      ctx.Error("expected a string, found " + JsonTypeName(j));
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(const json& j, E& out, LoadContext& ctx) {
    if (j.is_number_integer()) {
      const auto v = j.get<int64_t>();
      if constexpr (EnumNames<E>::kDefined) {
        if (v < 0 || v >= static_cast<int64_t>(EnumNames<E>::kNames.size())) {
          ctx.Error("value " + std::to_string(v) + " is out of range");
          return;
        }
      }
      out = static_cast<E>(v);
      return;
    }
    if (j.is_string()) {
      if constexpr (EnumNames<E>::kDefined) {
        const auto& names = EnumNames<E>::kNames;
        for (size_t i = 0; i < names.size(); ++i)
          if (j.get<std::string>() == names[i]) {
            out = static_cast<E>(i);
            return;
          }
        std::string all;
        for (const char* n : names) all += std::string(all.empty() ? "" : ", ") + n;
        ctx.Error("unknown value \"" + j.get<std::string>() + "\" (one of: " + all + ")");
      } else {
        ctx.Error("expected an integer, found a string");
      }
      return;
    }
    ctx.Error("expected a name or an integer, found " + JsonTypeName(j));
  }
};

namespace detail {
template <int N>
bool ReadFloats(const json& j, float* out, LoadContext& ctx, int minCount = N) {
  if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > N) {
    ctx.Error("expected an array of " + std::to_string(N) + " numbers, found " + JsonTypeName(j));
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      ctx.Error("expected a number at index " + std::to_string(i));
      return false;
    }
    if (!FitsFloat(j[i], ctx)) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}
}  // namespace detail

template <>
struct FieldCodec<Vec2> {
  static void Read(const json& j, Vec2& out, LoadContext& ctx) {
    float f[2] = {out.x, out.y};
    if (detail::ReadFloats<2>(j, f, ctx)) out = {f[0], f[1]};
  }
};
template <>
struct FieldCodec<Vec3> {
  static void Read(const json& j, Vec3& out, LoadContext& ctx) {
    float f[3] = {out.x, out.y, out.z};
    if (detail::ReadFloats<3>(j, f, ctx)) out = {f[0], f[1], f[2]};
  }
};
template <>
struct FieldCodec<Vec4> {
  static void Read(const json& j, Vec4& out, LoadContext& ctx) {
    float f[4] = {out.x, out.y, out.z, out.w};
    if (detail::ReadFloats<4>(j, f, ctx)) out = {f[0], f[1], f[2], f[3]};
  }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
  static void Read(const json& j, Quat& out, LoadContext& ctx) {
    float f[3] = {0, 0, 0};
    if (detail::ReadFloats<3>(j, f, ctx)) out = math::Euler(f[0], f[1], f[2]);
  }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
  static void Read(const json& j, Color& out, LoadContext& ctx);
};

template <class M>
struct FieldCodec<std::vector<M>> {
  static void Read(const json& j, std::vector<M>& out, LoadContext& ctx) {
    if (!j.is_array()) {
      ctx.Error("expected an array, found " + JsonTypeName(j));
      return;
    }
    // Read in place: an object reference binds to the element's address once the tree is built.
    out.clear();
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      PathScope s(ctx, i);
      if constexpr (std::is_same_v<M, bool>) {
        bool v = false;
        FieldCodec<bool>::Read(j[i], v, ctx);
        out[i] = v;
      } else {
        FieldCodec<M>::Read(j[i], out[i], ctx);
      }
    }
  }
};

// A reference to an object or component inside the template: "Body/Gun", "Body/Gun#Weapon", "#Weapon"
// (the template's root), or null / "" for none.
template <class T>
struct FieldCodec<Ref<T>> {
  static void Read(const json& j, Ref<T>& out, LoadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      out.Reset();
      return;
    }
    if (!j.is_string()) {
      ctx.Error("expected an object path such as \"Body/Gun#Weapon\", found " + JsonTypeName(j));
      return;
    }
    if (!ctx.binder) {
      ctx.Error("object references are only allowed inside templates");
      return;
    }
    Ref<T>* target = &out;
    std::function<void(Object*)> assign;
    if (!ctx.checking) assign = [target](Object* o) { target->Reset(dynamic_cast<T*>(o)); };
    ctx.binder->Defer(
        j.get<std::string>(), ctx.Where(), [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; },
        "", std::move(assign));
  }
};

// Loads a data asset by resource path (declared in resources.cpp to avoid a header cycle).
DataAsset* LoadAssetForField(const std::string& path, std::type_index type, LoadContext& ctx);

// A reference to a data asset by resource path: the one shared instance.
template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<DataAsset, T>>> {
  static void Read(const json& j, T*& out, LoadContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      out = nullptr;
      return;
    }
    if (!j.is_string()) {
      ctx.Error("expected a resource path, found " + JsonTypeName(j));
      return;
    }
    DataAsset* a = LoadAssetForField(j.get<std::string>(), typeid(T), ctx);
    out = dynamic_cast<T*>(a);
    if (a && !out) ctx.Error("asset \"" + j.get<std::string>() + "\" is not a " + Demangle(typeid(T).name()));
  }
};

}  // namespace platform

// Names the values of an enumeration (0, 1, 2 ... in order) so data files may use them.
#define CONVOY_ENUM_NAMES(E, ...)                                                   \
  template <>                                                                       \
  struct platform::EnumNames<E> {                                                   \
    static constexpr bool kDefined = true;                                          \
    static constexpr auto kNames = std::to_array<const char*>({__VA_ARGS__}); \
  }
