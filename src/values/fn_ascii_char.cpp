// $ASCII and $CHAR: between characters and their codes.
#include "core/handlers.h"
#include "values/fn_args.h"
#include "values/string_functions.h"

namespace tessera {

int32_t asciiAt(const uint8_t* s, int len, int32_t n) {
  if (n < 1 || n > 255 || n > len) return -1;
  return s[n - 1];
}

// $ASCII(s[,n]): the code of the n-th character of s, -1 when there is none.
void fnAscii(Machine& m) {
  RecordTextArgs h;
  ArgText s;
  textArg(m, h, s);
  int32_t n = 1;
  if (optionalComma(m)) n = intArg(m, h);
  closeArgs(m);
  if (m.skip) return;
  int32_t code = asciiAt(m.mem + s.chars, s.len, n);
  m.vsp = s.at;
  pushBinary(m, code);
}

// $CHAR(a,b,...): the characters with the codes given (modulo 256); a
// negative code adds nothing.  The characters collect at the stack top,
// since each argument is popped as soon as it is evaluated.
void fnChar(Machine& m) {
  int count = 0;
  do {
    int32_t code = intArg(m);
    if (m.skip || code < 0) continue;
    if (count == 255) raise(m, kErrTooLong);
    pushByte(m, static_cast<uint8_t>(code));
    ++count;
  } while (optionalComma(m));
  closeArgs(m);
  if (!m.skip) pushLenType(m, static_cast<uint8_t>(count), kTypeString);
}

}  // namespace tessera
