// Remembered DO arguments.
//
// A DO argument written as plain names (a label, "^" and a routine name, or
// both; no offset, indirection or argument condition) always parses to the
// same entry reference and leads to the same line while no routine text or
// name and the routine list stay as they are.  Such an argument is remembered
// by where it stands in the routine text, with the target it reached, so
// that a DO met again skips the parse, the routine search and the label
// search.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera {

using CallSite = Machine::Routines::CallSite;

// What a DO argument being parsed the long way needs to be remembered.
struct CallSiteNote {
  bool ok = false;      // the argument may be remembered
  uint32_t gen = 0;     // textGen when it was parsed
  uint16_t site = 0;
  uint16_t from = 0;
  uint16_t mid = 0;
  uint16_t end = 0;
  uint8_t labelBytes = 0;
  uint8_t refBytes = 0;
};

// The slot that remembers the argument at `site`.
inline CallSite& callSiteSlot(Machine& m, uint16_t site) {
  return m.rt.calls[(site ^ (site >> 4)) % Machine::Routines::kCallSites];
}

// The remembered argument at the text pointer, or nullptr.
inline CallSite* rememberedCallSite(Machine& m) {
  if (m.context != kCtxRoutine || m.skip != 0 || m.indKind != 0 || m.passName) return nullptr;
  CallSite& s = callSiteSlot(m, m.tp);
  if (s.gen != m.rt.textGen || s.site != m.tp || s.from != m.rt.current) return nullptr;
  return &s;
}
// True when a DO argument at the text pointer could be remembered (a routine
// line being run, not passed over, outside any indirection).
bool callSiteCandidate(const Machine& m);
// After entryReference pushed the reference parsed from `site` over the
// stack top `base`: notes whether it was plain names.
void noteCallSite(const Machine& m, uint16_t site, uint16_t base, CallSiteNote& note);
// After locateTarget reached the target of a noted argument: remembers it,
// unless a routine changed meanwhile.
void rememberCallSite(Machine& m, const CallSiteNote& note);
// Makes the remembered target current as locateTarget would: its routine
// current and pinned, its label and offset 0 current, its line placed.
void enterCallSite(Machine& m, const CallSite& s);
// Notes in the remembered argument where its target line's commands start,
// once that line's scan is remembered; true when it is known.
bool learnCallBody(Machine& m, CallSite& s);

}  // namespace tessera
