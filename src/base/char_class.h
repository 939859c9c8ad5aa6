// The char class table and the text cursor.  Parsers compare classes, not
// characters, and step the cursor with advance(), which keeps the text pointer
// and the class in step.  Every text ends with CR (class kClsEnd).
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera {

enum : uint8_t {
  kClsHigh = 0x00,  // codes 128..255
  kClsLower = 0x01,
  kClsUpper = 0x02,
  kClsDigit = 0x03,
  kClsApos = 0x04,
  kClsPlus = 0x05,
  kClsMinus = 0x06,
  kClsStar = 0x07,
  kClsSlash = 0x08,
  kClsHash = 0x09,
  kClsBackslash = 0x0A,
  kClsAmp = 0x0B,
  kClsBang = 0x0C,
  kClsLess = 0x0D,
  kClsGreater = 0x0E,
  kClsLBracket = 0x0F,
  kClsRBracket = 0x10,
  kClsEqual = 0x11,
  kClsUnderscore = 0x12,
  kClsPercent = 0x13,
  kClsCaret = 0x14,
  kClsComma = 0x15,
  kClsColon = 0x16,
  kClsQuote = 0x17,
  kClsAt = 0x18,
  kClsLParen = 0x19,
  kClsRParen = 0x1A,
  kClsDollar = 0x1B,
  kClsDot = 0x1C,
  kClsSemicolon = 0x1D,
  kClsQuestion = 0x1E,
  kClsSpace = 0x1F,
  kClsBacktick = 0x20,
  kClsBar = 0x21,
  kClsTilde = 0x22,
  kClsLBrace = 0x23,
  kClsRBrace = 0x24,
  kClsTab = 0x25,
  kClsEnd = 0x26,   // LF and CR
  kClsFF = 0x27,
  kClsNul = 0x28,
  kClsControl = 0x32,
  kNegated = 0x32,  // added to an operator code for its negated form
};

extern const uint8_t kCharClass[256];

inline bool isLetterClass(uint8_t c) { return c == kClsLower || c == kClsUpper; }

// Steps the text pointer one character and reads its class.
inline void advance(Machine& m) {
  ++m.tp;
  m.cc = kCharClass[m.mem[m.tp]];
}

// Reads the class of the character under the text pointer (after tp was set).
inline void rescan(Machine& m) { m.cc = kCharClass[m.mem[m.tp]]; }

// The character under the text pointer.
inline uint8_t cur(const Machine& m) { return m.mem[m.tp]; }

}  // namespace tessera
