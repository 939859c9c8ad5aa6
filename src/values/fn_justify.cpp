// $JUSTIFY: right-justifying a value, optionally as a fixed-point number.
#include <cstring>

#include "core/handlers.h"
#include "decimal/conversions.h"
#include "decimal/numeric_text.h"
#include "values/fn_args.h"

namespace tessera {

namespace {

// Puts spaces in front of the text on top of the stack to make it `width`
// long (a shorter text only; a negative width changes nothing) and leaves
// the result as a string.
void padLeft(Machine& m, int32_t width) {
  TopText x = topText(m);
  if (width < 0 || x.len >= width) {
    keepAsString(m, x.start, x.start, x.len);
    return;
  }
  if (width > 255) raise(m, kErrOperand);
  uint16_t pad = static_cast<uint16_t>(width - x.len);
  openGap(m, x.start, static_cast<uint16_t>(x.start + pad), x.len);
  std::memset(m.mem + x.start, ' ', pad);
  pushLenType(m, static_cast<uint8_t>(width), kTypeString);
}

}  // namespace

// $JUSTIFY(x,w[,d]): x right-justified in w columns; with d, x as a number
// with exactly d fraction digits.
void fnJustify(Machine& m) {
  evaluate(m);
  requireComma(m);
  int32_t width = intArg(m);
  bool fixed = false;
  int32_t digits = 0;
  if (optionalComma(m)) {
    digits = intArg(m);
    fixed = true;
  }
  closeArgs(m);
  if (m.skip) return;
  if (fixed) {
    if (digits < 0) raise(m, kErrArgument);
    if (digits > 255) raise(m, kErrOperand);
    toNumber(m);
    formatFixed(m, digits);
  } else {
    toString(m);
  }
  padLeft(m, width);
}

}  // namespace tessera
