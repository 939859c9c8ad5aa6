// ZWR notation of texts: quoting, $C() for control characters, and the
// canonic-number test for bare numbers.
#include <string>

#include "globals/zwr.h"

namespace tessera::globals {

namespace {

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool isControl(uint8_t c) { return c < 32 || c == 127; }

}  // namespace

bool isCanonicText(const uint8_t* s, size_t n) {
  if (n == 1 && s[0] == '0') return true;
  size_t i = n > 0 && s[0] == '-' ? 1 : 0, start = i;
  while (i < n && isDigit(s[i])) i++;
  size_t digits = i - start;
  // Refuses 007 and -0, and also 0.5: a fraction below one is written .5, with no integer digits.
  if (digits > 0 && s[start] == '0') return false;
  if (i == n) return digits > 0;
  if (s[i] != '.') return false;
  size_t frac = ++i;
  while (i < n && isDigit(s[i])) i++;
  // At least one digit must follow the point, so "1." fails, and 1.50 fails for its last zero.
  return i == n && i > frac && s[n - 1] != '0';
}

std::string zwrText(const uint8_t* s, size_t n, bool bareNumbers) {
  if (bareNumbers && isCanonicText(s, n)) return std::string(reinterpret_cast<const char*>(s), n);
  std::string out;
  size_t i = 0;
  bool first = true;
  // The test of first runs the loop once for an empty text, which then comes out as a pair of
  // quotes. Each pass takes one whole run of control or other characters, so a tab followed by x
  // gives $C(9)_"x".
  while (i < n || first) {
    if (!first) out += '_';
    first = false;
    if (i < n && isControl(s[i])) {
      out += "$C(";
      for (bool lead = true; i < n && isControl(s[i]); i++, lead = false) {
        if (!lead) out += ',';
        out += std::to_string(s[i]);
      }
      out += ')';
      continue;
    }
    out += '"';
    for (; i < n && !isControl(s[i]); i++) {
      if (s[i] == '"') out += '"';
      out += static_cast<char>(s[i]);
    }
    out += '"';
  }
  return out;
}

}  // namespace tessera::globals
