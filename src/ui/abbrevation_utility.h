// Short forms of large numbers for the coin counters: 1500 shows as "1.5k", 2500000 as "2.5m".
//
// At the largest threshold the number reaches (by magnitude), the quotient is shown with one decimal,
// rounded the way the original counters do it: first to 7 significant digits, then half away from zero
// to one decimal ("1.1k" for 1050, whose quotient as a float is 1.04999995). The sign is kept, and a
// quotient that rounds to 1000.0 stays under its suffix ("1000.0k" for 999999). Below 1000 the number
// prints with up to 7 significant digits and no trailing decimals ("999", "-999", "12.5"). The decimal
// separator is always a point. An infinite number shows as the largest float of its sign, NaN as 0.
#pragma once

#include <map>
#include <string>

namespace game {

class AbbrevationUtility {
 public:
  // Threshold -> suffix, ascending: 1000 "k", 1000000 "m", 1000000000 "b".
  static const std::map<int, std::string>& Abbrevations();
  static std::string AbbreviateNumber(float number);
};

}  // namespace game
