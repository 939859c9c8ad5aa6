// Inserting and removing line records in the routine area.
#include "routines/line_edit.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "routines/labels.h"
#include "routines/routine_area.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

inline bool isDigit(uint8_t c) { return kCharClass[c] == kClsDigit; }
inline bool isAlnum(uint8_t c) { return isLetterClass(kCharClass[c]) || isDigit(c); }

// The name at the start of a label part: a name (letter or "%" first, then
// letters and digits) or a run of digits, cut to 8 characters.  False when
// the label part starts as neither.
bool labelName(const uint8_t* s, uint16_t n, uint8_t* out) {
  uint16_t i = 0;
  if (isDigit(s[0])) {
    while (i < n && isDigit(s[i])) ++i;
  } else if (isLetterClass(kCharClass[s[0]]) || s[0] == '%') {
    i = 1;
    while (i < n && isAlnum(s[i])) ++i;
  } else {
    return false;
  }
  out[0] = static_cast<uint8_t>(i > kNameMax ? kNameMax : i);
  std::memcpy(out + 1, s, out[0]);
  return true;
}

// Length of the label part of a text: error 0 without a space or TAB.
uint16_t labelPart(Machine& m, uint16_t src, uint16_t len) {
  for (uint16_t i = 0; i < len; ++i) {
    uint8_t c = m.mem[off(src + i)];
    if (c == ' ' || c == kTab) return i;
  }
  raise(m, kErrLabelNoSpace);
}

// Moves a pointer into [from, end] by delta.
inline void shift(uint16_t& p, uint16_t from, uint16_t end, int32_t delta) {
  if (p >= from && p <= end) p = off(p + delta);
}

}  // namespace

uint16_t editPosition(Machine& m) {
  uint32_t p = m.rt.textStart;
  while (p < m.rt.textEnd && m.mem[p] != 0) {
    if (p == m.rt.editPtr) return off(p);
    p += m.mem[p] + 2u;
  }
  return m.rt.textEnd;
}

void insertLine(Machine& m, uint16_t src, uint16_t len) {
  if (m.breakDepth > 0) raise(m, kErrInBreak);
  if (len == 0) raise(m, kErrLabelNoSpace);
  if (len > 255) raise(m, kErrTooLong);
  moveIntoArea(m, m.rt.current, true);
  uint16_t labelLen = labelPart(m, src, len);
  if (labelLen > 0) {
    uint8_t name[9];
    if (!labelName(m.mem + src, labelLen, name)) raise(m, kErrEntryRef);
    if (findLabel(m, name) != 0) raise(m, kErrLabelExists);
  }
  uint16_t at = editPosition(m);
  uint16_t end = homeEnd(m);
  uint16_t grow = off(len + 2u);
  if (!fitsBelowIndex(m, static_cast<uint32_t>(end) + grow)) raise(m, kErrRoutineFull);
  std::memmove(m.mem + at + grow, m.mem + at, end - at + 1u);
  m.mem[at] = static_cast<uint8_t>(len);
  std::memmove(m.mem + at + 1, m.mem + src, len);
  m.mem[off(at + 1u + len)] = kCR;
  shift(m.curLine, at, end, grow);
  shift(m.tp, at, end, grow);
  m.rt.editPtr = off(at + grow);
  setHomeEnd(m, off(end + grow));
  m.routineModified = true;
}

void prepareRemoval(Machine& m, bool discardHome) {
  if (m.breakDepth > 0) raise(m, kErrInBreak);
  moveIntoArea(m, m.rt.current, discardHome);
}

void removeLines(Machine& m, uint16_t a, uint16_t b) {
  uint16_t end = homeEnd(m);
  uint16_t gone = off(b - a);
  std::memmove(m.mem + a, m.mem + b, end - b + 1u);
  if (m.context == kCtxRoutine && m.curLine >= a && m.curLine < b) {
    // The line being run is gone: it ends here, and the line that now
    // follows the removed ones runs next.
    m.curLine = a;
    m.linePositioned = true;
    m.cc = kClsEnd;
  } else {
    shift(m.curLine, b, end, -static_cast<int32_t>(gone));
  }
  shift(m.tp, b, end, -static_cast<int32_t>(gone));
  m.rt.editPtr = a;
  setHomeEnd(m, off(end - gone));
  m.routineModified = true;
}

}  // namespace tessera
