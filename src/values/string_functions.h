// The string functions: the computing cores behind $ASCII, $EXTRACT, $FIND,
// $LENGTH, $PIECE and $RANDOM, usable on any byte string.  The handlers
// themselves (fnAscii ... fnSelect) are declared in core/handlers.h.
//
// The $RANDOM seed (Machine::seed) is a 28-digit packed decimal counter:
// 14 bytes, two digits a byte, the more significant digit in the high nibble,
// most significant byte first, so the last digit is the low nibble of byte 13.
// Only its low 12 digits are used; a $RANDOM call leaves the others zero.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Code of the n-th character (1-based) of s, or -1 when s is empty or n is
// outside 1..255 or beyond the end of s.
int32_t asciiAt(const uint8_t* s, int len, int32_t n);

// The characters of $EXTRACT: `from` (0-based) and `count`.
struct Span {
  int from;
  int count;
};
// Characters m through n of a string of `len` characters; `threeArgs` says
// whether n was given (a start below 1 then becomes 1, otherwise the result
// is empty).
Span extractSpan(int len, int32_t m, int32_t n, bool threeArgs);

// Position after the first occurrence of t in s at or after position p
// (1-based), or 0.  An empty t gives p itself.
int32_t findFrom(const uint8_t* s, int slen, const uint8_t* t, int tlen, int32_t p);

// Offset of the first occurrence of d (dlen >= 1) in s at or after `from`,
// or -1.
int findDelimiter(const uint8_t* s, int slen, const uint8_t* d, int dlen, int from);

// Number of d-separated pieces of s: 1 + the non-overlapping occurrences of d,
// or 0 when d is empty.
int32_t countPieces(const uint8_t* s, int slen, const uint8_t* d, int dlen);

// Where pieces first..last of s lie (1 <= first <= last, dlen >= 1).
//   exists:  s has piece `first` (it holds first - 1 delimiters);
//   skipped: the delimiters passed before piece `first` (first - 1 when it
//            exists, fewer when s ended first);
//   begin:   offset of piece `first` (slen when it does not exist);
//   end:     offset of the delimiter after piece `last`, or slen.
// SET $PIECE uses the same scan: when the piece does not exist it appends
// first - 1 - skipped delimiters; otherwise it replaces begin..end.
struct PieceSpan {
  bool exists;
  int32_t skipped;
  int begin;
  int end;
};
PieceSpan locatePieces(const uint8_t* s, int slen, const uint8_t* d, int dlen, int32_t first,
                       int32_t last);

// Steps the seed (seed := seed * 234567898763 mod 10^12) and gives
// floor(n * seed / 10^12) for n >= 1.
int32_t randomNext(Machine& m, int32_t n);

// The $RANDOM seed: one step of the wait before the first prompt, and the
// final forcing of its last digit to 1.
void seedTick(Machine& m);
void seedFinish(Machine& m);

}  // namespace tessera
