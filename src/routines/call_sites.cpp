// Remembering DO arguments written as plain names, with their targets.
#include "routines/call_sites.h"

#include <cstring>

#include "routines/line_fetch.h"
#include "routines/routine_area.h"

namespace tessera {

namespace {

// True for the characters of a plain entry reference: names and "^".
inline bool plainChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' ||
         c == '^';
}

}  // namespace

// The range test on tp leaves out text held elsewhere, such as a line typed in direct mode.
bool callSiteCandidate(const Machine& m) {
  return m.context == kCtxRoutine && m.skip == 0 && m.indKind == 0 && !m.passName &&
         m.tp >= m.rt.textStart && m.tp < m.rt.textEnd;
}

void noteCallSite(const Machine& m, uint16_t site, uint16_t base, CallSiteNote& note) {
  note.ok = false;
  uint16_t end = m.tp;
  if (m.skip != 0 || m.indKind != 0 || m.context != kCtxRoutine || end <= site || end >= m.rt.textEnd) return;
  // A colon here starts an argument condition, which can change between runs, so the argument is
  // not noted.
  if (m.mem[end] == ':') return;
  uint16_t caret = end;
  for (uint16_t p = site; p < end; ++p) {
    uint8_t c = m.mem[p];
    if (!plainChar(c)) return;
    if (c == '^' && caret == end) caret = p;
  }
  // The form byte is on top with the routine name's length two bytes below it. For ^ABC the form
  // is 1, routineBytes is 3 + 2 = 5 and refBytes is 6, leaving no label bytes. Otherwise
  // labelBytes covers the label and its offset together.
  uint16_t refBytes = static_cast<uint16_t>(m.vsp - base);
  uint8_t form = m.mem[static_cast<uint16_t>(m.vsp - 1)];
  uint16_t routineBytes = form == 0 ? 0 : m.mem[static_cast<uint16_t>(m.vsp - 3)] + 2u;
  if (form > 2 || refBytes > 255 || refBytes < 1 + routineBytes) return;
  note.labelBytes = form == 1 ? 0 : static_cast<uint8_t>(refBytes - 1 - routineBytes);
  note.refBytes = static_cast<uint8_t>(refBytes);
  note.mid = form == 2 ? caret : end;
  note.gen = m.rt.textGen;
  note.site = site;
  note.from = m.rt.current;
  note.end = end;
  note.ok = true;
}

void rememberCallSite(Machine& m, const CallSiteNote& note) {
  // A changed textGen means the noted addresses may no longer point at the same text.
  if (!note.ok || note.gen != m.rt.textGen) return;
  CallSite& s = callSiteSlot(m, note.site);
  s.gen = note.gen;
  s.site = note.site;
  s.from = note.from;
  s.mid = note.mid;
  s.end = note.end;
  // The target has become current by now; the calling routine was saved earlier in `from`.
  s.routine = m.rt.current;
  s.line = m.curLine;
  s.labelBytes = note.labelBytes;
  s.refBytes = note.refBytes;
  std::memcpy(s.label, m.curLabel, sizeof s.label);
  if (note.labelBytes == 0) std::memset(s.label, 0, sizeof s.label);
  // Zero marks the body as unknown until learnCallBody fills it in.
  s.body = 0;
  s.bodyLabelLen = 0;
}

bool learnCallBody(Machine& m, CallSite& s) {
  if (s.body != 0) return true;
  // rememberedLineBody checks the line against the current routine's bounds, so the target must be
  // current.
  if (s.gen != m.rt.textGen || s.routine != m.rt.current) return false;
  uint16_t tp;
  uint8_t labelLen;
  if (!rememberedLineBody(m, s.line, tp, labelLen)) return false;
  s.body = tp;
  s.bodyLabelLen = labelLen;
  return true;
}

void enterCallSite(Machine& m, const CallSite& s) {
  if (s.routine == m.rt.current) {
    pinCurrent(m);
  } else {
    setCurrent(m, s.routine);
  }
  if (s.labelBytes == 0) {
    m.curLabel[0] = 0;
  } else {
    std::memcpy(m.curLabel, s.label, sizeof s.label);
  }
  // Plain names carry no offset, so it is always 0.
  m.lineOffset = 0;
  m.curLine = s.line;
  m.rt.editPtr = s.line;
  // Without this flag, nextRoutineLine would step past the target line.
  m.linePositioned = true;
}

}  // namespace tessera
