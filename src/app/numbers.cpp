#include "app/numbers.h"

#include <charconv>
#include <cmath>

#include "platform/core/fields.h"

namespace app {

std::optional<double> ReadReal(const std::string& text, double lo, double hi) {
  double v = 0;
  // Decimal or exponent form only: no hexadecimal, no leading space, no locale; "nan" and "inf"
  // parse, and are refused as not finite.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<uint64_t> ReadWhole(const std::string& text, uint64_t max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (max - d) / 10) return std::nullopt;  // would pass max
    v = v * 10 + d;
  }
  return v;
}

std::string RangeText(double lo, double hi, const char* of) {
  return std::string("a number") + (of ? std::string(" of ") + of : "") + " from " + platform::NumberText(lo) + " to " + platform::NumberText(hi);
}

}  // namespace app
