// Format controls and value output.
#include "devices/format.h"

#include "base/char_class.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "devices/console.h"
#include "devices/output.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

// Carries out format controls and sends text to the current device, m.io. Because outputChar
// leaves the position alone, the routines that send characters update that device's x and y
// themselves. formatArgument parses the controls and calls the others, while writeValue converts
// and removes the top stack value.
void formatNewLine(Machine& m) {
  outputChar(m, 13);
  outputChar(m, 10);
  Device& d = m.dev[m.io];
  d.x = 0;
  ++d.y;
}

void formatNewPage(Machine& m) {
  outputChar(m, 13);
  if (m.io == 0) {
    consoleClear(m);
  } else {
    outputChar(m, 12);
  }
  Device& d = m.dev[m.io];
  d.x = 0;
  d.y = 0;
}

void formatTab(Machine& m, int32_t column) {
  Device& d = m.dev[m.io];
  // With x at 3, column 10 sends 7 spaces; at or past the column nothing is sent.
  if (column < 0 || d.x >= column) return;
  int32_t n = column - d.x;
  d.x = column;
  for (int32_t i = 0; i < n; ++i) outputChar(m, ' ');
}

void writeText(Machine& m, const uint8_t* s, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) outputChar(m, s[i]);
  m.dev[m.io].x += n;
}

void writeValue(Machine& m) {
  toString(m);
  uint8_t len = topLen(m);
  // The entry ends with 2 bytes after its len characters, so its text begins here.
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  m.vsp = start;
  // The characters stay readable below the top while they are sent.
  for (uint16_t i = 0; i < len; ++i) outputChar(m, m.mem[static_cast<uint16_t>(start + i)]);
  m.dev[m.io].x += len;
}

bool formatArgument(Machine& m) {
  bool any = false;
  while (m.cc == kClsBang || m.cc == kClsHash) {
    // Skip mode still advances past each control, so parsing ends at the same place without
    // output.
    if (!m.skip) {
      if (m.cc == kClsBang) {
        formatNewLine(m);
      } else {
        formatNewPage(m);
      }
    }
    advance(m);
    any = true;
  }
  if (m.cc == kClsQuestion) {
    advance(m);
    // The column is one operand: in ?10! the "!" is not part of it.
    evalAtom(m);
    if (!m.skip) {
      toInteger(m);
      formatTab(m, popBinary(m));
    }
    any = true;
  }
  return any;
}

}  // namespace tessera
