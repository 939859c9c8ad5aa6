// Fetching the next routine line for the line interpreter, and making a
// routine current again when a frame is popped.
#include "routines/line_fetch.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "core/frames.h"
#include "base/partition.h"
#include "routines/routine_area.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Label bookkeeping for the line whose label has `len` characters: a label
// becomes the current label (offset 0); a line without one counts one more
// line from it.  A line placed by DO or GOTO already carries the target's
// label and offset, so only its own label can change them.
void noteLabel(Machine& m, uint16_t line, uint16_t len, bool positioned) {
  if (len == 0) {
    if (!positioned) ++m.lineOffset;
    return;
  }
  // Eight bytes are copied; only the counted ones are the label.
  m.curLabel[0] = len > kNameMax ? kNameMax : static_cast<uint8_t>(len);
  std::memcpy(m.curLabel + 1, m.mem + line + 1, 8);
  m.lineOffset = 0;
}

// The remembered scan of a placed line.
inline Machine::Routines::LineBody& bodySlot(Machine& m, uint32_t line) {
  return m.rt.bodies[(line ^ (line >> 3)) % Machine::Routines::kLineBodies];
}

// Enters the placed current line whose first command is at `tp` and whose
// label has `labelLen` characters.
inline void enterBody(Machine& m, uint16_t tp, uint8_t labelLen) {
  uint16_t line = m.curLine;
  m.linePositioned = false;
  m.rt.editPtr = line;
  noteLabel(m, line, labelLen, true);
  m.tp = tp;
  rescan(m);
}

// A placed line whose scan is remembered: it becomes the current line with
// the text pointer on its first command; false (nothing done) when it has to
// be scanned.
bool enterRememberedLine(Machine& m) {
  uint32_t line = m.curLine;
  if (line < m.rt.textStart || line >= m.rt.textEnd) return false;
  const auto& b = bodySlot(m, line);
  if (b.gen != m.rt.textGen || b.line != line) return false;
  enterBody(m, b.tp, b.labelLen);
  return true;
}

// The general step: scans lines from the current one (or the placed one)
// until one with commands is found.
[[gnu::noinline]] void scanToNextLine(Machine& m) {
  for (;;) {
    uint32_t line = m.curLine;
    bool positioned = m.linePositioned;
    if (!positioned) line += m.mem[off(line)] + 2u;
    m.linePositioned = false;
    if (line < m.rt.textStart || line >= m.rt.textEnd || m.mem[line] == 0) {
      m.curLine = line < m.rt.textStart || line > m.rt.textEnd ? m.rt.textEnd : off(line);
      m.status = 4;
      return;
    }
    m.curLine = off(line);
    m.rt.editPtr = off(line);
    uint32_t stop = line + 1 + m.mem[line];
    if (stop > m.rt.textEnd) stop = m.rt.textEnd;
    uint32_t p = line + 1;
    while (p < stop && m.mem[p] != ' ' && m.mem[p] != kTab && m.mem[p] != kCR) ++p;
    if (p >= stop || m.mem[p] == kCR) {
      // The label runs into the line end.
      noteLabel(m, off(line), 0, positioned);
      m.tp = off(p);
      rescan(m);
      raise(m, kErrLabelNoSpace);
    }
    uint16_t labelLen = off(p - line - 1);
    noteLabel(m, off(line), labelLen, positioned);
    while (p < stop && (m.mem[p] == ' ' || m.mem[p] == kTab)) ++p;
    m.tp = off(p);
    if (positioned) {
      auto& b = bodySlot(m, line);
      b.gen = m.rt.textGen;
      b.line = off(line);
      b.tp = off(p);
      b.labelLen = labelLen > kNameMax ? kNameMax : static_cast<uint8_t>(labelLen);
    }
    rescan(m);
    if (m.cc != kClsEnd) return;
  }
}

}  // namespace

// Steps to the next line with commands (the line placed by DO or GOTO when
// the line-positioned flag is set), scans its label and leaves the text
// pointer on its first command.  Command status 4 at the end of the routine.
// Where a placed line's commands start is remembered while no routine text
// changes, since the same targets are entered again and again.
void nextRoutineLine(Machine& m) {
  if (enterPlacedLine(m)) return;
  scanToNextLine(m);
}

// The placed line entered from its remembered scan, when it has commands.
bool enterPlacedLine(Machine& m) {
  return m.linePositioned && enterRememberedLine(m) && m.cc != kClsEnd;
}

bool rememberedLineBody(Machine& m, uint16_t line, uint16_t& tp, uint8_t& labelLen) {
  if (line < m.rt.textStart || line >= m.rt.textEnd) return false;
  const auto& b = bodySlot(m, line);
  if (b.gen != m.rt.textGen || b.line != line) return false;
  tp = b.tp;
  labelLen = b.labelLen;
  return true;
}

bool enterPlacedLineAt(Machine& m, uint16_t tp, uint8_t labelLen) {
  uint32_t line = m.curLine;
  if (!m.linePositioned || line < m.rt.textStart || line >= m.rt.textEnd || tp <= line ||
      tp >= m.rt.textEnd)
    return false;
  enterBody(m, tp, labelLen);
  return m.cc != kClsEnd;
}

// Before each prompt: nothing runs, so no cached routine is pinned.
void releasePinnedRoutine(Machine& m) {
  m.rt.pinned = 0;
  m.rt.homeTextEnd = homeEnd(m);
}

// Makes the routine of that name current again: it is found in memory or
// read from its file.  An empty name stands for the routine area's routine.
// When another routine becomes current, the edit pointer goes to its end.
void reestablishRoutine(Machine& m, const uint8_t* name) {
  if (reestablishCurrent(m, name + 1, name[0])) return;
  uint16_t before = m.rt.current;
  if (name[0] == 0) {
    setCurrent(m, m.rt.home);
  } else {
    uint16_t h = findRoutineRemembered(m, name);
    if (h) {
      setCurrent(m, h);
    } else {
      loadRoutine(m, name, false);
    }
  }
  if (m.rt.current != before) m.rt.editPtr = m.rt.textEnd;
}

}  // namespace tessera
