// The reader behind numeric literals and the numeric interpretation of
// strings.  It reads digits, an optional "." and fraction, and an optional
// exponent, and keeps only the significant digits S (first to last non-zero
// digit), written as characters from `out`; the number is then .S times 10 to
// the power `point`.  No arithmetic is done: the canonical text is built from
// S and `point` by moving characters.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

struct NumScan {
  uint32_t pos = 0;   // first character not taken
  uint16_t out = 0;   // where S is written
  int digits = 0;     // characters of S
  int point = 0;      // integer digits counted from the first of S
  bool found = false; // at least one digit was read
  bool store = true;  // write S (false: only parse)
  bool literal = true;// "E" without digits is error 26 (else it ends the number)
  bool checkValue = true;  // raise the value errors (exponent above 99, error 11)
};

// Reads a number from s.pos, never at or beyond `end`.
void scanNumber(Machine& m, NumScan& s, uint32_t end);

// Builds the canonical text of the scanned number in place at s.out, with a
// leading "-" when `negative` and the value is not zero.  Returns the text
// length; *frac gets the number of fraction digits.  Error 11 above 255
// characters, error 1 when the stack has no room.
int emitCanonical(Machine& m, const NumScan& s, bool negative, uint8_t* frac);

}  // namespace tessera
