// The pattern match operator "?" (and "'?"): the pattern written after it is
// read into a description on the value stack, right above the subject
// string, and the subject is matched against it by backtracking, shortest
// repetitions first.
//
// Pattern description, one element per atom in text order, lowest first:
//   kind     1 byte   1 = code letters, 0 = string literal
//   count    1 byte   number of code letters or of literal characters
//   text     count    the code letters (upper case) or the literal
//   minimum  4 bytes  repeat count minimum (binary integer layout)
//   maximum  4 bytes  repeat count maximum; -1 = no maximum
//
// Choice point, pushed above the description while matching, lowest first:
//   remaining maximum (4 bytes, binary integer layout), element number
//   (2 bytes), cursor in the subject (2 bytes).  A resumed choice point is
//   replaced, so at most one per element is live.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

enum : uint8_t { kElemLiteral = 0, kElemCodes = 1 };

// Called with the text pointer on the first character of the pattern and
// the subject (a text value) on top of the value stack; replaces the subject
// by the string "1" or "0" (inverted when `negated`) and leaves the text
// pointer after the pattern.  In skip mode the pattern is only read.
// Errors 2, 11, 18, 21, 24, 54.
void patternMatch(Machine& m, bool negated);

// Reads the pattern at the text pointer (a whole pattern by name
// indirection after "@") and pushes its description; returns the number of
// elements and sets *bytes to the size of the description (both 0 in skip
// mode, where nothing is pushed).
int parsePattern(Machine& m, uint16_t* bytes);

// True when the `len` characters at `subject` divide into consecutive
// pieces, one per element of the description at `desc` (`count` elements),
// each between its minimum and maximum occurrences.  Choice points are
// pushed above the top and removed again.
bool matchPattern(Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count);

}  // namespace tessera
