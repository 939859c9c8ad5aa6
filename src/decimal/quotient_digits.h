// The fraction digits of a quotient, as long division gives them: after the
// integer quotient q and its remainder r, one digit at a time until q has 12
// significant digits or the remainder is zero.  Computed in one step where
// 128 bits hold the remainder times the power of ten.
#pragma once

#include <cstdint>

#include "decimal/bcd.h"

namespace tessera {

constexpr int kQuotientSignificant = 12;

// Appends the digits to q (r below y, y below 10^18) and returns how many
// were appended: the scale the quotient gains.
inline int extendQuotient(uint64_t& q, uint64_t r, uint64_t y) {
  int sig = bcd::digitCount(q);
  if (sig >= kQuotientSignificant || r == 0) return 0;
  int ydigits = bcd::digitCount(y);
  int k = kQuotientSignificant - sig;
  if (q == 0) {  // zeros until the first significant digit, which then counts
    int j = ydigits - bcd::digitCount(r);
    if (static_cast<unsigned __int128>(r) * bcd::pow10(j) < y) ++j;
    k = j + kQuotientSignificant - 1;
  }
  if (ydigits + k > 38) {  // one digit at a time
    int scale = 0;
    for (; sig < kQuotientSignificant && r; ++scale) {
      r *= 10;
      uint64_t digit = r / y;
      r %= y;
      q = q * 10 + digit;
      if (sig) ++sig;
      else if (digit) sig = 1;
    }
    return scale;
  }
  // The division stops at the first digit after which the remainder is
  // zero: the digits it would not have produced are the trailing zeros.
  unsigned __int128 t = static_cast<unsigned __int128>(r) * bcd::pow10(k);
  uint64_t digits = static_cast<uint64_t>(t / y);
  if (t % y == 0) {
    while (digits % 10 == 0) {
      digits /= 10;
      --k;
    }
  }
  q = q * static_cast<uint64_t>(bcd::pow10(k)) + digits;
  return k;
}

}  // namespace tessera
