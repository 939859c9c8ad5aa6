// $TEXT: the text of a line of the current routine, or its name.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "routines/labels.h"
#include "routines/routine_area.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Pushes the text of the line record at `line`: its label, one space for
// the spaces and TABs after it, then the rest up to the CR.
void pushLineText(Machine& m, uint16_t line) {
  uint16_t label = labelLength(m, line);
  const uint8_t* text = m.mem + line + 1;
  uint16_t len = m.mem[line];
  uint16_t i = label;
  while (i < len && (text[i] == ' ' || text[i] == kTab)) ++i;
  uint16_t rest = i;
  while (i < len && text[i] != kCR) ++i;
  uint16_t restLen = static_cast<uint16_t>(i - rest);
  uint16_t start = m.vsp;
  pushBytes(m, text, label);
  pushByte(m, ' ');
  pushBytes(m, text + rest, restLen);
  pushLenType(m, static_cast<uint8_t>(m.vsp - start), kTypeString);
}

// Pushes the line's text, or the empty string for no line.
void pushTextOf(Machine& m, uint16_t line) {
  if (line == 0) {
    static const uint8_t kNothing = 0;
    pushString(m, &kNothing, 0);
    return;
  }
  pushLineText(m, line);
}

}  // namespace

void fnText(Machine& m) {
  if (m.cc == kClsPlus) {
    advance(m);
    int32_t n = evalIntValue(m);
    expect(m, kClsRParen, kErrParen);
    if (m.skip) return;
    if (n == 0) {
      const uint8_t* name = m.mem + m.rt.current;
      pushString(m, name + 1, name[0] > kNameMax ? kNameMax : name[0]);
      return;
    }
    pushTextOf(m, n < 0 ? 0 : stepLines(m, m.rt.textStart, n - 1));
    return;
  }
  lineReference(m);
  expect(m, kClsRParen, kErrParen);
  if (m.skip) return;
  int32_t offset = popOffset(m);
  uint8_t label[9];
  popName(m, label);
  pushTextOf(m, resolveLine(m, label, offset));
}

}  // namespace tessera
