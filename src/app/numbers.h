// Strict reading of the numbers that options and script lines carry: the whole text must be the
// number, and a value that is not finite or falls outside its range is refused, never clamped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Longest run a bound may ask for; past these, float game time and counters lose their meaning.
inline constexpr double kMaxSeconds = 1e7;       // about 116 days of game time
inline constexpr uint64_t kMaxFrames = 1000000000;  // about 193 days at 60 frames a second
inline constexpr double kMaxPixels = 1e5;        // a screen coordinate, either sign

// A finite decimal number from lo to hi, or nullopt.
std::optional<double> ReadReal(const std::string& text, double lo, double hi);
// Digits only (no sign, point or exponent), at most `max`, or nullopt.
std::optional<uint64_t> ReadWhole(const std::string& text, uint64_t max);

// "a number from 0 to 1", or with `of` "a number of seconds from 0 to 10000000", for messages.
std::string RangeText(double lo, double hi, const char* of = nullptr);

}  // namespace app
