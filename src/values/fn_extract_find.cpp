// $EXTRACT and $FIND: characters by position and searching.
#include "core/handlers.h"
#include "values/fn_args.h"
#include "values/string_functions.h"

namespace tessera {

Span extractSpan(int len, int32_t m, int32_t n, bool threeArgs) {
  if (m <= 0) {
    if (!threeArgs) return {0, 0};
    m = 1;
  }
  if (n < 0) return {0, 0};
  if (n > len) n = len;
  if (m > n) return {0, 0};
  return {m - 1, n - m + 1};
}

int32_t findFrom(const uint8_t* s, int slen, const uint8_t* t, int tlen, int32_t p) {
  if (p <= 0) p = 1;
  if (p > 255) return 0;
  if (tlen == 0) return p;
  if (p > slen) return 0;
  int i = findDelimiter(s, slen, t, tlen, p - 1);
  return i < 0 ? 0 : i + tlen + 1;
}

// $EXTRACT(s[,m[,n]]): characters m through n of s.
void fnExtract(Machine& m) {
  RecordTextArgs h;
  ArgText s;
  textArg(m, h, s);
  int args = 1;
  int32_t from = 1, to = 1;
  if (optionalComma(m)) {
    from = to = intArg(m, h);
    args = 2;
    if (optionalComma(m)) {
      to = intArg(m, h);
      args = 3;
    }
  }
  closeArgs(m);
  if (m.skip) return;
  Span r = extractSpan(s.len, from, to, args == 3);
  keepAsString(m, s.at, static_cast<uint16_t>(s.chars + r.from), r.count);
}

// $FIND(s,t[,p]): the position after the first t in s from position p.
void fnFind(Machine& m) {
  RecordTextArgs h;
  ArgText s, t;
  textArg(m, h, s);
  requireComma(m);
  textArg(m, h, t);
  int32_t p = 1;
  if (optionalComma(m)) p = intArg(m, h);
  closeArgs(m);
  if (m.skip) return;
  int32_t pos = findFrom(m.mem + s.chars, s.len, m.mem + t.chars, t.len, p);
  m.vsp = s.at;
  pushBinary(m, pos);
}

}  // namespace tessera
