// READ: prompts, format controls, and reads of lines (local[#n][:t]) and of
// single characters (*local[:t]) into local variables.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/format.h"
#include "devices/read_input.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/reference.h"

namespace tessera {

namespace {

// Parses the local variable to read into and pushes its reference; error
// `err` when the argument is not a local variable.  Returns the key's
// offset (0 in skip mode).
uint16_t readTarget(Machine& m, int err) {
  if (m.cc == kClsCaret) raise(m, err);
  uint8_t kind = parseRef(m);
  if (kind != kRefLocal) raise(m, err);
  return m.skip ? 0 : refStartBelow(m, m.vsp);
}

// Stores the value on top into the variable and cuts the stack back.
void storeRead(Machine& m, uint16_t ref, uint16_t mark) {
  storeVariable(m, ref, kRefLocal);
  m.vsp = mark;
}

// local[#n][:t]
void readString(Machine& m) {
  uint16_t mark = m.vsp;
  uint16_t ref = readTarget(m, kErrLiteral);
  uint8_t limit = 255;
  if (m.cc == kClsHash) {
    advance(m);
    int32_t n = evalIntValue(m);
    if (!m.skip) {
      if (n <= 0) raise(m, kErrReadCount);
      if (n < 255) limit = static_cast<uint8_t>(n);
    }
  }
  int32_t seconds;
  bool timed = timeoutArg(m, &seconds);
  if (m.skip) return;
  uint8_t text[255];
  uint8_t len = readDeviceString(m, timed, seconds, limit, text);
  m.dev[m.io].x += len;
  pushString(m, text, len);
  storeRead(m, ref, mark);
}

// *local[:t]
void readChar(Machine& m) {
  advance(m);
  uint16_t mark = m.vsp;
  uint16_t ref = readTarget(m, kErrName);
  int32_t seconds;
  bool timed = timeoutArg(m, &seconds);
  if (m.skip) return;
  int32_t code = readDeviceChar(m, timed, seconds);
  if (code < 0) {
    pushBinary(m, -1);
  } else {
    m.dev[m.io].x += 1;
    pushIntText(m, code);
  }
  storeRead(m, ref, mark);
}

// One READ argument.
void readArgument(Machine& m) {
  if (formatArgument(m)) return;
  if (m.cc == kClsQuote) {
    evalAtom(m);
    if (!m.skip) writeValue(m);
    return;
  }
  if (m.cc == kClsStar) {
    readChar(m);
    return;
  }
  readString(m);
}

}  // namespace

void cmdRead(Machine& m) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) readArgument(m);
  while (!argSeparator(m)) readArgument(m);
  commandDone(m);
}

}  // namespace tessera
