// DO, GOTO and QUIT.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/for_control.h"
#include "core/frames.h"
#include "core/handlers.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "routines/call_sites.h"
#include "routines/labels.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Removes an entry reference pushed by entryReference.
void dropEntryReference(Machine& m) {
  uint8_t form = popByte(m);
  if (form != 0) dropValue(m);  // routine name
  if (form != 1) {
    m.vsp = static_cast<uint16_t>(m.vsp - 5);  // offset
    dropValue(m);                              // label
  }
}

// True when a DO frame of `size` bytes and the called level's nesting fit
// between the stacks; either would otherwise raise error 1 there.
inline bool calledLevelFits(const Machine& m, uint8_t size) {
  return static_cast<int>(m.msp) - kLevelNest - kHeadroom >= static_cast<int>(m.vsp) + size;
}

// Error 1 for a DO whose frame does not fit: it is reported at the DO, in
// the calling line, not at the target already located.
[[noreturn, gnu::noinline, gnu::cold]] void doFrameFull(Machine& m, const FrameImage& f) {
  restoreDoCaller(m, f);
  raise(m, kErrStack);
}

// Runs the located target as a nested level under the DO frame `f`.
void enterLevel(Machine& m, const FrameImage& f) {
  if (!calledLevelFits(m, f.size)) doFrameFull(m, f);
  KeepForSlots keep(m);
  pushDoFrame(m, f);
  runCalledLevel(m);
}

// Calls the target of the entry reference on the stack as a nested level.
void doCall(Machine& m, const CallSiteNote& note) {
  FrameImage f;
  saveDoFrame(m, f);
  locateTarget(m);
  rememberCallSite(m, note);
  enterLevel(m, f);
}

// A remembered target where the stack has too little room to write the DO
// frame in place: the frame is assembled aside.
[[gnu::noinline]] void doRememberedCallAside(Machine& m, const CallSite& s) {
  FrameImage f;
  saveDoFrame(m, f);
  enterCallSite(m, s);
  enterLevel(m, f);
}

// Error 1 for a remembered argument whose label part would not fit, reported
// where the label part ends.
[[noreturn, gnu::noinline, gnu::cold]] void labelPartFull(Machine& m, uint16_t mid) {
  m.tp = mid;
  rescan(m);
  raise(m, kErrStack);
}

// Calls a remembered target: the text pointer passes over the argument, the
// stack is checked for the room its entry reference would have taken.
inline void doRememberedCall(Machine& m, CallSite& s) {
  uint16_t labelBytes = s.labelBytes, refBytes = s.refBytes, mid = s.mid;
  m.tp = s.end;
  rescan(m);
  if (static_cast<uint32_t>(m.vsp) + labelBytes > m.msp) labelPartFull(m, mid);
  if (static_cast<uint32_t>(m.vsp) + refBytes > m.msp) raise(m, kErrStack);
  uint8_t size = placeDoFrame(m);
  if (!size) {
    doRememberedCallAside(m, s);
    return;
  }
  if (!calledLevelFits(m, size)) {
    // No room for the level: the target is located first and error 1
    // reported at the DO, as for an argument parsed the long way.
    doRememberedCallAside(m, s);
    return;
  }
  enterCallSite(m, s);
  bool known = learnCallBody(m, s);
  uint16_t body = s.body;
  uint8_t bodyLabelLen = s.bodyLabelLen;
  KeepForSlots keep(m);
  pushPlacedDoFrame(m, size);
  if (known) {
    runCalledLevelAt(m, body, bodyLabelLen);
  } else {
    runCalledLevel(m);
  }
}

// A DO argument parsed the long way (and remembered when it may be).
[[gnu::noinline]] void doParsedArgument(Machine& m) {
  CallSiteNote note;
  bool candidate = callSiteCandidate(m);
  uint16_t site = m.tp, base = m.vsp;
  entryReference(m);
  if (candidate) noteCallSite(m, site, base, note);
  bool run = argumentCondition(m);
  if (m.skip) return;
  if (!run) {
    dropEntryReference(m);
    return;
  }
  doCall(m, note);
}

// One DO argument: a remembered one, or parsed.
inline void doArgument(Machine& m) {
  if (CallSite* s = rememberedCallSite(m)) {
    doRememberedCall(m, *s);
    return;
  }
  doParsedArgument(m);
}

// Transfers to the target of the entry reference on the stack.
void gotoTarget(Machine& m) {
  locateTarget(m);
  uint16_t target = m.curLine;
  while (m.indKind != 0) popIndirection(m);
  if (m.forScope) endAllFors(m);
  m.curLine = target;
  m.cc = kClsSemicolon;
  m.context = kCtxRoutine;
  m.linePositioned = true;
  if (m.xDepth) moveXecuteIntoRoutine(m);
}

// One GOTO argument; true when it transferred control.
bool gotoArgument(Machine& m) {
  entryReference(m);
  bool run = argumentCondition(m);
  if (m.skip) return false;
  if (!run) {
    dropEntryReference(m);
    return false;
  }
  gotoTarget(m);
  return true;
}

}  // namespace

void cmdDo(Machine& m) {
  requireArgs(m);
  // The first argument is already passed over in the skip form.
  bool run = m.argForm != kArgsSkipIndirect;
  for (;;) {
    if (run) doArgument(m);
    if (argSeparator(m)) break;
    run = true;
  }
  commandDone(m);
}

bool doRememberedArgument(Machine& m) {
  CallSite* s = rememberedCallSite(m);
  if (!s) return false;
  doRememberedCall(m, *s);
  return true;
}

void doRemainingArguments(Machine& m) {
  while (!argSeparator(m)) doArgument(m);
  commandDone(m);
}

void cmdGoto(Machine& m) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect && gotoArgument(m)) {
    commandDone(m);
    return;
  }
  while (!argSeparator(m)) {
    if (gotoArgument(m)) break;
  }
  commandDone(m);
}

void cmdQuit(Machine& m) {
  requireNoArgs(m);
  if (m.skip) {
    commandDone(m);
    return;
  }
  if (m.forScope) {
    quitInnermostFor(m);
    commandDone(m);
    return;
  }
  while (m.indKind != 0) popIndirection(m);
  if (m.xDepth) {
    // The XECUTE frame is the innermost noted frame now.
    if (m.frameCount) m.vsp = m.frameTop[m.frameCount - 1];
    popXecuteFrame(m);
    m.unwind = 1;
    commandDone(m);
    return;
  }
  if (m.doDepth) {
    popDoFrame(m);
    m.unwind = 1;
    commandDone(m);
    return;
  }
  if (m.startupFlag == 3) throw Exit{0};
  m.context = kCtxDirect;
  m.status |= 2;
  m.cc = kClsSemicolon;
  commandDone(m);
}

}  // namespace tessera
