// Finding labels and lines, and the targets of DO and GOTO.
#include "routines/labels.h"

#include <cstring>

#include "base/errors.h"
#include "core/frames.h"
#include "base/partition.h"
#include "routines/routine_area.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// True when the record at p is a line of the current routine (not its end).
inline bool isLine(const Machine& m, uint32_t p) {
  return p >= m.rt.textStart && p < m.rt.textEnd && m.mem[p] != 0;
}

}  // namespace

uint16_t nextLine(const Machine& m, uint16_t line) { return off(line + m.mem[line] + 2u); }

uint16_t labelLength(Machine& m, uint16_t line) {
  uint32_t p = line + 1u;
  uint32_t stop = p + m.mem[line];
  if (stop > m.rt.textEnd) stop = m.rt.textEnd;
  while (p < stop) {
    uint8_t c = m.mem[p];
    if (c == ' ' || c == kTab) return off(p - line - 1);
    if (c == kCR) break;
    ++p;
  }
  raise(m, kErrLabelNoSpace);
}

namespace {

// The first line whose label matches, by walking the current routine.
uint16_t scanForLabel(Machine& m, const uint8_t* name) {
  for (uint32_t p = m.rt.textStart; isLine(m, p); p = nextLine(m, off(p))) {
    uint16_t len = labelLength(m, off(p));
    if (len > kNameMax) len = kNameMax;
    if (len == name[0] && std::memcmp(m.mem + p + 1, name + 1, len) == 0) return off(p);
  }
  return 0;
}

// The remembered-lookup slot for a counted name.
inline Machine::Routines::LabelSlot& slotFor(Machine& m, const uint8_t* name) {
  uint32_t h = name[0];
  for (uint8_t i = 1; i <= name[0] && i <= kNameMax; ++i) h = h * 31u + name[i];
  return m.rt.labels[h % Machine::Routines::kLabelSlots];
}

}  // namespace

uint16_t findLabel(Machine& m, const uint8_t* name) {
  uint8_t len = name[0] > kNameMax ? kNameMax : name[0];
  auto& s = slotFor(m, name);
  if (s.gen == m.rt.textGen && s.textStart == m.rt.textStart && s.textEnd == m.rt.textEnd &&
      s.name[0] == name[0] && std::memcmp(s.name + 1, name + 1, len) == 0) {
    return s.line;
  }
  uint16_t line = scanForLabel(m, name);
  if (line != 0 && name[0] <= kNameMax) {
    s.gen = m.rt.textGen;
    s.textStart = m.rt.textStart;
    s.textEnd = m.rt.textEnd;
    s.line = line;
    std::memcpy(s.name, name, 1u + len);
  }
  return line;
}

uint16_t stepLines(const Machine& m, uint16_t line, int32_t steps) {
  if (steps < 0 || !isLine(m, line)) return 0;
  for (int32_t i = 0; i < steps; ++i) {
    line = nextLine(m, line);
    if (!isLine(m, line)) return 0;
  }
  return line;
}

uint16_t resolveLine(Machine& m, const uint8_t* label, int32_t offset) {
  uint16_t line = findLabel(m, label);
  return line ? stepLines(m, line, offset) : 0;
}

void popName(Machine& m, uint8_t* out) {
  if (topType(m) != kTypeString) raise(m, kErrType);
  uint8_t len = topLen(m);
  uint16_t start = off(m.vsp - 2u - len);
  out[0] = len > kNameMax ? kNameMax : len;
  std::memcpy(out + 1, m.mem + start, out[0]);
  m.vsp = start;
}

int32_t popOffset(Machine& m) {
  if (topType(m) != kTypeBinary) raise(m, kErrType);
  return popBinary(m);
}

uint16_t popLineReference(Machine& m) {
  int32_t offset = popOffset(m);
  uint8_t label[9];
  popName(m, label);
  uint16_t line = resolveLine(m, label, offset);
  if (line == 0) raise(m, kErrLabel);
  return line;
}

// The entry reference on the stack (label, offset, routine, form byte) as
// DO and GOTO push it.  A routine name makes that routine current (its first
// line is the target) and clears the current label and offset; a label is
// then looked up in the current routine (error 34).  The target's label and
// offset become the current label and line offset; a failed label-only
// lookup leaves them as they were, so that the report names the failing
// line.
void locateTarget(Machine& m) {
  uint8_t form = popByte(m);
  if (form > 2) raise(m, kErrType);
  uint8_t routine[9] = {0}, label[9] = {0};
  int32_t offset = 0;
  if (form != 0) popName(m, routine);
  if (form != 1) {
    offset = popOffset(m);
    popName(m, label);
  }
  if (form != 0) {
    loadRoutine(m, routine, false);
  } else {
    pinCurrent(m);  // a cached routine about to run is pinned
  }
  uint16_t target = m.rt.textStart;
  if (form != 1) {
    target = resolveLine(m, label, offset);
    if (target == 0) raise(m, kErrLabel);
    std::memcpy(m.curLabel, label, sizeof label);
    m.lineOffset = offset;
  }
  m.curLine = target;
  m.rt.editPtr = target;
  m.linePositioned = true;
}

}  // namespace tessera
