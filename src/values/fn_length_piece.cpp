// $LENGTH and $PIECE: strings as lists of delimited pieces.
#include <cstring>

#include "core/handlers.h"
#include "values/fn_args.h"
#include "values/string_functions.h"

namespace tessera {

// Returns the offset in s of the first d at or after `from`, or -1. d needs at least one
// character, since d[0] is read unconditionally.
int findDelimiter(const uint8_t* s, int slen, const uint8_t* d, int dlen, int from) {
  // Candidates by their first character, then the rest compared.
  int last = slen - dlen;  // the last offset where d still fits
  for (int i = from; i <= last; ++i) {
    // Searching only up to `last` keeps the comparison below inside s.
    const void* hit = std::memchr(s + i, d[0], static_cast<size_t>(last - i + 1));
    if (!hit) return -1;
    // After a failed comparison the loop resumes one character past the hit, so overlapping
    // candidates are tried: "aab" in "aaab" fails at 0 and matches at 1.
    i = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
    int k = 1;
    while (k < dlen && s[i + k] == d[k]) ++k;
    if (k == dlen) return i;
  }
  return -1;
}

// Counts non-overlapping delimiters plus one: "aaa" by "aa" gives 2, and an empty s gives 1.
int32_t countPieces(const uint8_t* s, int slen, const uint8_t* d, int dlen) {
  if (dlen == 0) return 0;
  int32_t pieces = 1;
  for (int i = findDelimiter(s, slen, d, dlen, 0); i >= 0;
       i = findDelimiter(s, slen, d, dlen, i + dlen))
    ++pieces;
  return pieces;
}

namespace {

// locatePieces for a delimiter of one character c, in one pass.
PieceSpan locateCharPieces(const uint8_t* s, int slen, uint8_t c, int32_t first, int32_t last) {
  PieceSpan r{true, 0, 0, slen};
  int i = 0;
  while (r.skipped < first - 1) {
    while (i < slen && s[i] != c) ++i;
    if (i == slen) return {false, r.skipped, slen, slen};
    r.begin = ++i;
    ++r.skipped;
  }
  // `more` counts the delimiters still to be kept inside the span. For pieces 2 to 3 of "a,b,c,d",
  // begin is 2, the comma at 3 is passed and the one at 5 ends the span, giving "b,c". If s runs
  // out first, end stays slen.
  for (int32_t more = last - first;; --more) {
    while (i < slen && s[i] != c) ++i;
    if (i == slen) break;
    if (more == 0) {
      r.end = i;
      break;
    }
    ++i;
  }
  return r;
}

}  // namespace

// Callers must ensure dlen > 0 and last >= first; a negative `more` would never reach zero.
PieceSpan locatePieces(const uint8_t* s, int slen, const uint8_t* d, int dlen, int32_t first,
                       int32_t last) {
  if (dlen == 1) return locateCharPieces(s, slen, d[0], first, last);
  PieceSpan r{true, 0, 0, slen};
  while (r.skipped < first - 1) {
    int k = findDelimiter(s, slen, d, dlen, r.begin);
    if (k < 0) return {false, r.skipped, slen, slen};
    r.begin = k + dlen;
    ++r.skipped;
  }
  int from = r.begin;
  for (int32_t more = last - first;; --more) {
    int k = findDelimiter(s, slen, d, dlen, from);
    if (k < 0) break;
    if (more == 0) {
      r.end = k;
      break;
    }
    from = k + dlen;
  }
  return r;
}

// $LENGTH(s[,d]): the length of s, or the number of its d-pieces.
void fnLength(Machine& m) {
  RecordTextArgs h;
  ArgText s, d;
  textArg(m, h, s);
  bool pieces = false;
  if (optionalComma(m)) {
    textArg(m, h, d);
    pieces = true;
  }
  closeArgs(m);
  // In skip mode the arguments pushed nothing, so s and d may be unset.
  if (m.skip) return;
  int32_t result = s.len;
  if (pieces) result = countPieces(m.mem + s.chars, s.len, m.mem + d.chars, d.len);
  // Dropping both arguments comes after counting, because the pushed result may overwrite their
  // characters.
  m.vsp = s.at;
  pushBinary(m, result);
}

// $PIECE(s,d[,m[,n]]): pieces m through n of s.
void fnPiece(Machine& m) {
  RecordTextArgs h;
  ArgText s, d;
  textArg(m, h, s);
  requireComma(m);
  textArg(m, h, d);
  int32_t first = 1, last = 1;
  if (optionalComma(m)) {
    first = last = intArg(m, h);
    if (optionalComma(m)) last = intArg(m, h);
  }
  closeArgs(m);
  if (m.skip) return;
  // Only `first` is raised: m = 0 alone leaves last at 0 and yields an empty string, while 0 to 2
  // yields pieces 1 to 2.
  if (first < 1) first = 1;
  PieceSpan r{false, 0, 0, 0};
  if (last >= first && d.len != 0)
    r = locatePieces(m.mem + s.chars, s.len, m.mem + d.chars, d.len, first, last);
  if (!r.exists) r.begin = r.end = 0;
  keepAsString(m, s.at, static_cast<uint16_t>(s.chars + r.begin), r.end - r.begin);
}

}  // namespace tessera
