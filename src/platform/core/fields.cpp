/*
 * Holds the non-template parts of field loading: error messages with their JSON path, readable
 * type names, and the colour codec. Bad input is reported through the LoadContext rather than
 * thrown, so one load can collect several errors.
 */
#include "platform/core/fields.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

std::string LoadContext::Where() const {
  // Keys and indexes join with slashes, so "items" then 2 gives "/items/2"; at the top level the
  // result is "/".
  std::string p;
  for (const auto& s : path_) p += "/" + s;
  return p.empty() ? "/" : p;
}

void LoadContext::Error(const std::string& message) {
  const std::string text = *file_ + ": " + Where() + ": " + message;
  if (errors_) errors_->push_back(text);
}

std::string JsonTypeName(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unknown value";
  }
}

std::string Demangle(const char* mangled) {
  int status = 0;
  // The demangler returns a malloc'd buffer, so it is released with free rather than delete.
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string s = status == 0 && d ? d.get() : mangled;
  const size_t colon = s.rfind("::");
  return colon == std::string::npos ? s : s.substr(colon + 2);
}

namespace {
bool HexByte(const std::string& s, size_t at, float& out) {
  if (at + 2 > s.size()) return false;
  char* end = nullptr;
  const std::string part = s.substr(at, 2);
  const long v = std::strtol(part.c_str(), &end, 16);
  // Both characters must be consumed, so "0G" fails, while "80" gives 128 / 255, about 0.502.
  if (end != part.c_str() + 2) return false;
  out = static_cast<float>(v) / 255.f;
  return true;
}
}  // namespace

void FieldCodec<Color>::Read(const json& j, Color& out, LoadContext& ctx) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Parsed into a separate colour, so a bad digit late in the string leaves the field untouched.
    Color c;
    const bool ok = s.size() >= 7 && s[0] == '#' && HexByte(s, 1, c.r) && HexByte(s, 3, c.g) && HexByte(s, 5, c.b) &&
                    (s.size() == 7 || (s.size() == 9 && HexByte(s, 7, c.a)));
    if (!ok) {
      ctx.Error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
      return;
    }
    out = c;
    return;
  }
  float f[4] = {out.r, out.g, out.b, 1.f};
  // Three numbers are accepted as well as four, and alpha then becomes 1 whatever the field held
  // before.
  if (detail::ReadFloats<4>(j, f, ctx, 3)) out = {f[0], f[1], f[2], j.size() == 4 ? f[3] : 1.f};
}

std::string NumberText(double v) {
  char b[32];
  // Below 1e15 the full digits fit the buffer easily. 3.0 prints as "3" and 1234567.5 as
  // "1.23457e+06"; infinities and NaN also take the second form.
  if (v == std::floor(v) && std::abs(v) < 1e15)
    std::snprintf(b, sizeof b, "%.0f", v);
  else
    std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace platform
