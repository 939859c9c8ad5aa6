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

#include "base/char_class.h"
#include "base/partition.h"

namespace tessera {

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

// One element of a description read out for matching, with the classes of
// its code letters gathered.
struct PatternAtom {
  const uint8_t* text;  // the code letters or literal characters
  uint8_t count;        // their number
  bool literal;
  int32_t min, max;     // max -1: no maximum
  uint64_t classes;     // code letters: the char classes accepted
};

// Reads the `count` elements of the description at `desc` into `out`.
void readDescription(const Machine& m, uint16_t desc, int count, PatternAtom* out);

// parsePattern, taking the parse made before of the same text at the same
// place when it is remembered (see pattern_cache.cpp); the same result.
// *atoms is then the description read out (it stays valid until the next
// pattern is read), otherwise null.  With *atoms given, the description's
// bytes are written to the stack only when the backtracking search will
// read them (choicesFit fails); its room is taken either way.
int parsePatternAgain(Machine& m, uint16_t* bytes, const PatternAtom** atoms);
// Forgets every remembered pattern parse (core/remembered.h).
void forgetPatterns();

// True when the `len` characters at `subject` divide into consecutive
// pieces, one per element of the description at `desc` (`count` elements),
// each between its minimum and maximum occurrences.  `atoms`, when given,
// is that description read out.  Choice points are pushed above the top
// and removed again.
bool matchPattern(Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count,
                  const PatternAtom* atoms = nullptr);

// Bytes of one choice point.
constexpr uint16_t kChoiceBytes = 8;

// True when a choice point for each of `count` elements fits above the top:
// the search cannot run out of stack then, and the cursor sets serve.
inline bool choicesFit(const Machine& m, int count) {
  return static_cast<uint32_t>(m.vsp) + uint32_t{kChoiceBytes} * static_cast<uint32_t>(count) <= m.msp;
}

// The two ways matchPattern finds its answer.  The backtracking search
// holds its choice points on the stack (error 1 when they do not fit); the
// cursor-set match needs no stack and serves whenever a choice point for
// every element would fit.
bool matchByBacktracking(Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count);
bool reachesEnd(const Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count);
bool reachesEnd(const Machine& m, uint16_t subject, uint8_t len, const PatternAtom* atoms, int count);

namespace pattern_classes {
constexpr uint64_t bit(int cls) { return uint64_t{1} << cls; }
constexpr uint64_t range(int lo, int hi) {
  uint64_t r = 0;
  for (int c = lo; c <= hi; ++c) r |= bit(c);
  return r;
}
}  // namespace pattern_classes

// The char classes a code letter (upper case) accepts, as bits by class
// number; 0 for any other letter.
inline uint64_t codeClasses(uint8_t letter) {
  using pattern_classes::bit;
  using pattern_classes::range;
  switch (letter) {
    case 'A': return bit(kClsLower) | bit(kClsUpper);
    case 'U': return bit(kClsUpper);
    case 'L': return bit(kClsLower);
    case 'N': return bit(kClsDigit);
    case 'P': return range(kClsApos, kClsRBrace);
    case 'C': return range(kClsTab, kClsNul) | bit(kClsControl);
    case 'E': return range(kClsLower, kClsNul) | bit(kClsControl);
    default: return 0;
  }
}

}  // namespace tessera
