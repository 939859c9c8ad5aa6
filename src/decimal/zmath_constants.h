// The fixed constants of $ZMATH as expanded decimal numbers, built from
// their text when the program is compiled.
#pragma once

#include "decimal/decimal.h"

namespace tessera::zconst {

// Digits of `s` (digits and at most one ".") into an expanded number.
constexpr Decimal fromText(const char* s) {
  Decimal d{};
  int len = 0;
  while (s[len]) ++len;
  int digit = 0;
  for (int i = len - 1; i >= 0; --i) {
    if (s[i] == '.') {
      d.fracDigits = static_cast<uint8_t>(digit);
      continue;
    }
    uint8_t& b = d.mant[13 - digit / 2];
    int v = s[i] - '0';
    b = static_cast<uint8_t>((digit & 1) ? (b | (v << 4)) : (b | v));
    ++digit;
  }
  int sig = digit;
  for (int i = 0; i < len && (s[i] == '0' || s[i] == '.'); ++i)
    if (s[i] == '0') --sig;
  d.intDigits = static_cast<uint8_t>(sig > d.fracDigits ? sig - d.fracDigits : 0);
  return d;
}

inline constexpr Decimal kOne = fromText("1");
inline constexpr Decimal kHalf = fromText(".5");
inline constexpr Decimal kTwo = fromText("2");
inline constexpr Decimal kFour = fromText("4");
inline constexpr Decimal kLn10 = fromText("2.30258509299");
inline constexpr Decimal kSqrt10 = fromText("3.16227766017");
inline constexpr Decimal kLog10E = fromText(".4342944819");

// 10^f = p(f)^2 for 0 <= f < 1, p in Horner order from c7 down to c1.
inline constexpr Decimal kExpCoef[7] = {
    fromText(".00093264243"), fromText(".00255491796"), fromText(".01742111988"),
    fromText(".07295173666"), fromText(".25439357484"), fromText(".66273088429"),
    fromText("1.15129277603")};

// ln((1+t)/(1-t)) = t q(t^2), q in Horner order from d6 down to d0.
inline constexpr Decimal kLnCoef[7] = {
    fromText(".4105970438"), fromText(".0572283265"), fromText(".250341093"),
    fromText(".2824335712"), fromText(".4001930326"), fromText(".66666171"),
    fromText("2.0000000366")};

}  // namespace tessera::zconst
