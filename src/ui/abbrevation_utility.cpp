#include "ui/abbrevation_utility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace game {

namespace {

// `value` with exactly one decimal: correctly rounded to 7 significant digits first, then those
// digits rounded half away from zero at the first decimal.
std::string OneDecimal(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", std::fabs(value));  // d.dddddde[+-]XX
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // Digits before the point: exponent + 1; keep one more, and look at the one after that.
  const int keep = exponent + 2;
  std::string kept;
  bool roundUp = false;
  if (keep <= 0) {
    kept = "0";
    roundUp = keep == 0 && digits[0] >= '5';
  } else {
    for (int i = 0; i < keep; ++i) kept += i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
    roundUp = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
  }
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[static_cast<size_t>(i)] == '9') {
        kept[static_cast<size_t>(i)] = '0';
      } else {
        ++kept[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  if (kept.size() < 2) kept.insert(kept.begin(), 2 - kept.size(), '0');
  std::string out = kept.substr(0, kept.size() - 1) + "." + kept.back();
  return (value < 0 ? "-" : "") + out;
}

}  // namespace

const std::map<int, std::string>& AbbrevationUtility::Abbrevations() {
  static const std::map<int, std::string> abbrevations{{1000, "k"}, {1000000, "m"}, {1000000000, "b"}};
  return abbrevations;
}

std::string AbbrevationUtility::AbbreviateNumber(float number) {
  // Past the float range the number stays at its end; not a number shows as none.
  if (std::isnan(number)) number = 0;
  number = std::clamp(number, -FLT_MAX, FLT_MAX);
  const auto& all = Abbrevations();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (std::fabs(number) >= static_cast<float>(it->first))
      return OneDecimal(static_cast<double>(number / static_cast<float>(it->first))) + it->second;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(number));
  return buf;
}

}  // namespace game
