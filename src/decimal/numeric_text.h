// Numeric text: literals, the numeric interpretation of strings, canonical
// text, and the conversions between text, binary integers and decimals.
#pragma once

#include <cstdint>

#include "decimal/decimal.h"

namespace tessera {

struct Machine;

// Two decimal digits of every value 0..99, the tens first: numbers are
// written two digits at a time from it.
struct DigitPairs {
  char d[200];
  constexpr DigitPairs() : d() {
    for (int i = 0; i < 100; ++i) {
      d[2 * i] = static_cast<char>('0' + i / 10);
      d[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs{};

// With the text pointer at a digit or ".", reads a numeric literal and pushes
// its canonical text (type 1); leaves the text pointer after it.  Sets
// m.match to 0 and pushes nothing when no digit was found.  Errors 26, 11.
void parseNumericLiteral(Machine& m);

// Replaces the string on top of the stack by the numeric text (type 1) of its
// numeric interpretation.  Error 26 for an exponent above 99.
void interpretAsNumber(Machine& m);

// The string on top of the stack as a number in one step, as
// interpretAsNumber followed by the conversion of its numeric text gives it
// (a binary integer, or a decimal number; the same stack checks, error 1),
// when that text would have at most 18 digits and the string no exponent.
// False, with nothing changed, otherwise.
bool stringToNumber(Machine& m);

// Pops canonical numeric or integer text into d; error 2 beyond 27 characters.
void textToDecimal(Machine& m, Decimal& d);
// The same, pushing the number (type 5) in place of the text.
void pushTextAsDecimal(Machine& m);

// Pushes the canonical text (type 1) of d rounded to 14 significant digits.
void pushDecimalText(Machine& m, const Decimal& d);

// Pops the decimal number on top of the stack and pushes its text as
// pushDecimalText does, with native integers, when the number has at most 18
// digits and 18 fraction digits; false, with nothing changed, otherwise.
bool pushDecimalTextNative(Machine& m);

// Pops a binary integer or decimal number and pushes its text with exactly n
// fraction digits, as $JUSTIFY with three arguments does.  The text ("0.50",
// "-3") is pushed as a string (type 3), since it is not canonical.  Error 11
// above 255 characters.
void formatFixed(Machine& m, int n);
// The same on the digit strings alone: the reference that the native
// integer form (taken wherever the value fits 18 digits) is tested against.
void formatFixedPacked(Machine& m, int n);
// The text formatFixed gives the number value / 10^frac (|value| below
// 10^18, frac 0..18) with n fraction digits, written at `out` when it is
// at most 255 characters long; its length.
int fixedText(int64_t value, int frac, int n, uint8_t* out);

}  // namespace tessera
