// The 256-entry char class table (codes 128..255 are class 0).
#include "base/char_class.h"

namespace tessera {

namespace {
// Sorts every byte value into the class that parsers compare in its place. classOf decides for one
// code, Table runs it over all 256 while compiling, and kCharClass copies the result into a plain
// array with external linkage, so a look-up at run time is a single index.
constexpr uint8_t classOf(int c) {
  if (c >= 128) return kClsHigh;
  if (c >= 'a' && c <= 'z') return kClsLower;
  if (c >= 'A' && c <= 'Z') return kClsUpper;
  if (c >= '0' && c <= '9') return kClsDigit;
  switch (c) {
    case '\'': return kClsApos;
    case '+': return kClsPlus;
    case '-': return kClsMinus;
    case '*': return kClsStar;
    case '/': return kClsSlash;
    case '#': return kClsHash;
    case '\\': return kClsBackslash;
    case '&': return kClsAmp;
    case '!': return kClsBang;
    case '<': return kClsLess;
    case '>': return kClsGreater;
    case '[': return kClsLBracket;
    case ']': return kClsRBracket;
    case '=': return kClsEqual;
    case '_': return kClsUnderscore;
    case '%': return kClsPercent;
    case '^': return kClsCaret;
    case ',': return kClsComma;
    case ':': return kClsColon;
    case '"': return kClsQuote;
    case '@': return kClsAt;
    case '(': return kClsLParen;
    case ')': return kClsRParen;
    case '$': return kClsDollar;
    case '.': return kClsDot;
    case ';': return kClsSemicolon;
    case '?': return kClsQuestion;
    case ' ': return kClsSpace;
    case '`': return kClsBacktick;
    case '|': return kClsBar;
    case '~': return kClsTilde;
    case '{': return kClsLBrace;
    case '}': return kClsRBrace;
    case 9: return kClsTab;
    // LF and CR share one class, so a test for the end of a text stops at either.
    case 10: case 13: return kClsEnd;
    case 12: return kClsFF;
    case 0: return kClsNul;
    // What is left here is 1..8, 11, 14..31 and 127.
    default: return kClsControl;
  }
}
struct Table {
  uint8_t v[256];
  constexpr Table() : v() {
    for (int i = 0; i < 256; ++i) v[i] = classOf(i);
  }
};
constexpr Table kTable;
}  // namespace

// An array cannot be initialised from another array, so each R16 spells out 16 neighbouring
// entries; the last, R16(240), ends at v[255]. The entries are compile-time constants, so the
// table is filled before any dynamic initialiser could read it.
const uint8_t kCharClass[256] = {
#define R16(b) kTable.v[b], kTable.v[b + 1], kTable.v[b + 2], kTable.v[b + 3], kTable.v[b + 4], \
    kTable.v[b + 5], kTable.v[b + 6], kTable.v[b + 7], kTable.v[b + 8], kTable.v[b + 9],        \
    kTable.v[b + 10], kTable.v[b + 11], kTable.v[b + 12], kTable.v[b + 13], kTable.v[b + 14],  \
    kTable.v[b + 15]
    R16(0),   R16(16),  R16(32),  R16(48),  R16(64),  R16(80),  R16(96),  R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240),
#undef R16
};

}  // namespace tessera
