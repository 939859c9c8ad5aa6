// ZPRINT and PRINT: listing routine lines on the current device.
//
// A listed line is its label, spaces up to column 12 (5 spaces after a label
// of 12 or more characters, so that the commands never run into it), then
// the line from its first command on, and a new line.
#include "core/args.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/format.h"
#include "routines/labels.h"
#include "routines/ranges.h"
#include "routines/routine_area.h"

namespace tessera {

namespace {

constexpr uint16_t kLabelColumn = 12;
constexpr uint16_t kLongLabelGap = 5;

// Sends n spaces.
void spaces(Machine& m, uint16_t n) {
  static const uint8_t kSpaces[kLabelColumn] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  writeText(m, kSpaces, n);
}

// Lists the line record at `line`.
void listLine(Machine& m, uint16_t line) {
  const uint8_t* text = m.mem + line + 1;
  uint16_t len = m.mem[line];
  uint16_t i = 0;
  while (i < len && text[i] != ' ' && text[i] != kTab && text[i] != kCR) ++i;
  writeText(m, text, i);
  if (i == len || text[i] == kCR) {
    formatNewLine(m);
    return;
  }
  spaces(m, i < kLabelColumn ? static_cast<uint16_t>(kLabelColumn - i) : kLongLabelGap);
  while (i < len && (text[i] == ' ' || text[i] == kTab)) ++i;
  uint16_t rest = i;
  while (i < len && text[i] != kCR) ++i;
  writeText(m, text + rest, static_cast<uint16_t>(i - rest));
  formatNewLine(m);
}

// Lists the lines from `a` up to, not including, `b`.
void listLines(Machine& m, uint16_t a, uint16_t b) {
  for (uint32_t p = a; p < b && p < m.rt.textEnd && m.mem[p] != 0; p = nextLine(m, static_cast<uint16_t>(p))) {
    listLine(m, static_cast<uint16_t>(p));
  }
}

void printArgument(Machine& m) {
  uint8_t kind = parseRange(m);
  if (m.skip) return;
  uint16_t a, b;
  resolveRange(m, kind, &a, &b);
  listLines(m, a, b);
}

}  // namespace

void cmdZPrint(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) listLines(m, m.rt.textStart, m.rt.textEnd);
    commandDone(m);
    return;
  }
  if (m.argForm != kArgsSkipIndirect) printArgument(m);
  while (!argSeparator(m)) printArgument(m);
  commandDone(m);
}

}  // namespace tessera
