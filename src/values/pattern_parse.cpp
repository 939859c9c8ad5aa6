// Reading a pattern from the text into its description on the value stack.
#include <cstdint>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

constexpr int32_t kNoMaximum = -1;

inline bool startsRepeat(uint8_t cls) { return cls == kClsDigit || cls == kClsDot; }

// True for the code letters A C E L N P U (upper case).
inline bool isCodeLetter(uint8_t c) {
  return c == 'A' || c == 'C' || c == 'E' || c == 'L' || c == 'N' || c == 'P' || c == 'U';
}

// Reads a run of digits as a count; error 2 beyond the signed 32-bit range
// (only when executing: in skip mode the digits are just passed).
int32_t readCount(Machine& m) {
  int64_t v = 0;
  while (m.cc == kClsDigit) {
    if (v <= INT32_MAX) v = v * 10 + (cur(m) - '0');
    advance(m);
  }
  if (v > INT32_MAX && !m.skip) raise(m, kErrOverflow);
  return static_cast<int32_t>(v);
}

// Reads a repeat count: n, n., n.m, .m or "." alone.  Error 54 when a
// given maximum is below the minimum.
void readRepeat(Machine& m, int32_t& min, int32_t& max) {
  min = 0;
  if (m.cc == kClsDigit) {
    min = readCount(m);
    if (m.cc != kClsDot) {
      max = min;
      return;
    }
  }
  advance(m);  // the "."
  if (m.cc != kClsDigit) {
    max = kNoMaximum;
    return;
  }
  max = readCount(m);
  if (min > max && !m.skip) raise(m, kErrRepeat);
}

// Pushes one character of an element's text; error 11 past 255.
void pushText(Machine& m, int count, uint8_t c) {
  if (m.skip) return;
  if (count == 255) raise(m, kErrTooLong);
  pushByte(m, c);
}

// Reads the code letters of an atom (the text pointer on the first letter),
// writing a lower-case letter back in upper case.
int readCodes(Machine& m) {
  int count = 0;
  while (isLetterClass(m.cc)) {
    uint8_t up = static_cast<uint8_t>(m.cc == kClsLower ? cur(m) - 32 : cur(m));
    if (!isCodeLetter(up)) raise(m, kErrPattern);
    m.mem[m.tp] = up;
    pushText(m, count++, up);
    advance(m);
  }
  return count;
}

// Reads a string literal (the text pointer on its opening quote): printable
// characters, a doubled quote standing for one.  Error 18 otherwise.
int readLiteral(Machine& m) {
  int count = 0;
  advance(m);
  for (;;) {
    if (m.cc == kClsQuote) {
      advance(m);
      if (m.cc != kClsQuote) return count;
    } else if (m.cc == kClsHigh || m.cc > kClsRBrace) {
      raise(m, kErrLiteral);
    }
    pushText(m, count++, cur(m));
    advance(m);
  }
}

// Pushes a 32-bit count in the binary integer layout.
void pushCount(Machine& m, int32_t v) {
  uint8_t b[4];
  writeBinary(b, v);
  pushBytes(m, b, 4);
}

// Reads one atom and pushes its element; returns the element's size.
uint16_t readAtom(Machine& m) {
  int32_t min, max;
  readRepeat(m, min, max);
  uint8_t kind;
  if (isLetterClass(m.cc))
    kind = kElemCodes;
  else if (m.cc == kClsQuote)
    kind = kElemLiteral;
  else
    raise(m, kErrPattern);
  uint16_t head = m.vsp;
  if (!m.skip) pushLenType(m, kind, 0);  // kind, count (filled in below)
  int count = kind == kElemCodes ? readCodes(m) : readLiteral(m);
  if (m.skip) return 0;
  m.mem[static_cast<uint16_t>(head + 1)] = static_cast<uint8_t>(count);
  pushCount(m, min);
  pushCount(m, max);
  return static_cast<uint16_t>(10 + count);
}

// Reads the atoms of a pattern: at least one, then as long as the next
// character can begin a repeat count.
int readAtoms(Machine& m, uint16_t* bytes) {
  if (!startsRepeat(m.cc)) raise(m, kErrPattern);
  int count = 0;
  *bytes = 0;
  do {
    *bytes = static_cast<uint16_t>(*bytes + readAtom(m));
    ++count;
  } while (startsRepeat(m.cc));
  return m.skip ? 0 : count;
}

}  // namespace

int parsePattern(Machine& m, uint16_t* bytes) {
  *bytes = 0;
  if (m.cc != kClsAt) return readAtoms(m, bytes);
  if (!nameIndirectionStart(m)) return 0;  // skip mode: the operand was passed
  int count = readAtoms(m, bytes);
  nameIndirectionEnd(m, false);
  return count;
}

}  // namespace tessera
