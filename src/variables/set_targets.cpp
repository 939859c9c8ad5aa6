// The special targets of SET: $PIECE, $X, $Y and $ZERROR.
#include "variables/set_targets.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/reference.h"

namespace tessera {

namespace {

constexpr uint8_t kMaxZError = 30;

// Requires "=" and steps past it (error 27).
void equalsSign(Machine& m) {
  if (m.cc != kClsEqual) raise(m, kErrEquals);
  advance(m);
}

// Pops the text on top of the stack into `out` (255 bytes); returns its length.
uint8_t popText(Machine& m, uint8_t* out) {
  toString(m);
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  std::memcpy(out, m.mem + start, len);
  m.vsp = start;
  return len;
}

// Position of `delim` in s from `from` on, or -1.
int findDelim(const uint8_t* s, int len, int from, const uint8_t* delim, int dl) {
  for (int i = from; i + dl <= len; ++i) {
    if (std::memcmp(s + i, delim, dl) == 0) return i;
  }
  return -1;
}

// Appends n bytes to out at *len; error 11 beyond 255.
void append(Machine& m, uint8_t* out, int* len, const uint8_t* s, int n) {
  if (*len + n > 255) raise(m, kErrTooLong);
  std::memcpy(out + *len, s, n);
  *len += n;
}

// Sets the current device's $X or $Y (console and printer only).
void setPosition(Machine& m, bool column) {
  equalsSign(m);
  evalInteger(m);
  if (m.skip) return;
  int32_t v = popBinary(m);
  if (m.io > 1) return;
  if (column) m.dev[m.io].x = v;
  else m.dev[m.io].y = v;
}

// SET $ZERROR: at most 30 characters; a non-empty text arms the trap.
void setZError(Machine& m) {
  equalsSign(m);
  evalString(m);
  if (m.skip) return;
  uint8_t text[255];
  uint8_t len = popText(m, text);
  if (len > kMaxZError) raise(m, kErrOperand);
  m.mem[kZErrorBuf] = len;
  std::memcpy(m.mem + kZErrorBuf + 1, text, len);
  m.trapArmed = len > 0;
}

// Reads the current value of the variable at `ref`, undefined as empty.
uint8_t currentValue(Machine& m, uint16_t ref, uint8_t kind, uint8_t* out) {
  bool saved = m.undefinedReadsEmpty;
  m.undefinedReadsEmpty = true;
  try {
    fetchVariable(m, ref, kind);
  } catch (...) {
    m.undefinedReadsEmpty = saved;
    throw;
  }
  m.undefinedReadsEmpty = saved;
  return popText(m, out);
}

// SET $PIECE(variable, delimiter[, n[, last]]) = value.
void setPiece(Machine& m) {
  uint8_t kind = parseReference(m);
  uint16_t ref = m.skip ? 0 : refStartBelow(m, static_cast<uint16_t>(m.vsp - 1));
  if (m.cc != kClsComma) raise(m, kErrComma);
  advance(m);
  uint8_t delim[255], val[255], cur[255], out[255];
  evalString(m);
  uint8_t dl = m.skip ? 0 : popText(m, delim);
  int32_t n = 1, last = 0;
  bool haveLast = false;
  if (m.cc == kClsComma) {
    advance(m);
    n = evalIntValue(m);
    if (m.cc == kClsComma) {
      advance(m);
      last = evalIntValue(m);
      haveLast = true;
    }
  }
  if (m.cc != kClsRParen) raise(m, kErrParen);
  advance(m);
  equalsSign(m);
  evalString(m);
  if (m.skip) return;
  uint8_t vl = popText(m, val);
  if (!haveLast) last = n;
  if (last >= 1 && n <= last) {
    if (n < 1) n = 1;
    uint8_t cl = currentValue(m, ref, kind, cur);
    uint8_t len = replacePieces(m, cur, cl, delim, dl, val, vl, n, last, out);
    pushString(m, out, len);
    storeVariable(m, ref, kind);
  }
  m.vsp = ref;
}

}  // namespace

uint8_t replacePieces(Machine& m, const uint8_t* cur, uint8_t curLen, const uint8_t* delim, uint8_t delimLen,
                      const uint8_t* val, uint8_t valLen, int32_t n, int32_t last, uint8_t* out) {
  int len = 0;
  if (delimLen == 0) {
    append(m, out, &len, cur, curLen);
    append(m, out, &len, val, valLen);
    return static_cast<uint8_t>(len);
  }
  int start = 0;
  for (int32_t i = 1; i < n; ++i) {
    int at = findDelim(cur, curLen, start, delim, delimLen);
    if (at < 0) {
      append(m, out, &len, cur, curLen);
      for (int32_t k = i; k < n; ++k) append(m, out, &len, delim, delimLen);
      append(m, out, &len, val, valLen);
      return static_cast<uint8_t>(len);
    }
    start = at + delimLen;
  }
  int end = start;
  for (int32_t j = n;; ++j) {
    int at = findDelim(cur, curLen, end, delim, delimLen);
    if (at < 0) {
      end = curLen;
      break;
    }
    if (j == last) {
      end = at;
      break;
    }
    end = at + delimLen;
  }
  append(m, out, &len, cur, start);
  append(m, out, &len, val, valLen);
  append(m, out, &len, cur + end, curLen - end);
  return static_cast<uint8_t>(len);
}

void setSpecialTarget(Machine& m) {
  switch (lookupSetTarget(m)) {
    case kTargetPiece:
      setPiece(m);
      return;
    case kTargetX:
      setPosition(m, true);
      return;
    case kTargetY:
      setPosition(m, false);
      return;
    case kTargetError:
      setZError(m);
      return;
    default:
      raise(m, kErrCommand);
  }
}

}  // namespace tessera
