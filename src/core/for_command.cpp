// FOR: runs the rest of its line for each value of a local control
// variable.  The loop state is a FOR frame on the value stack (see
// core/frames.h); the body runs as a nested command loop that returns at the
// line end.
#include <cstring>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/for_control.h"
#include "core/handlers.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "decimal/arith.h"
#include "decimal/conversions.h"
#include "decimal/fast_path.h"
#include "decimal/integer_ops.h"
#include "engine/decoded.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/reference.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

enum : uint8_t { kSingle = 0, kStep = 1, kStepLimit = 2 };

// A text position as the frame keeps it: an offset from the current line in
// a routine, the position itself elsewhere.
uint16_t savePos(const Machine& m, uint16_t pos) {
  return m.context == kCtxRoutine ? static_cast<uint16_t>(pos - m.curLine) : pos;
}
uint16_t loadPos(const Machine& m, uint16_t saved) {
  return m.context == kCtxRoutine ? static_cast<uint16_t>(saved + m.curLine) : saved;
}

void pushWord(Machine& m, uint16_t w) {
  pushByte(m, static_cast<uint8_t>(w));
  pushByte(m, static_cast<uint8_t>(w >> 8));
}

// The position just after the first space outside a string literal.
uint16_t findBodyStart(Machine& m) {
  uint16_t p = m.tp;
  bool literal = false;
  for (;;) {
    uint8_t c = m.mem[p];
    uint8_t cls = kCharClass[c];
    if (cls == kClsEnd) return p;
    if (c == '"') literal = !literal;
    if (c == ' ' && !literal) return static_cast<uint16_t>(p + 1);
    ++p;
  }
}

// Pushes a copy of the value lying in [start, end).
void pushCopy(Machine& m, uint16_t start, uint16_t end) {
  uint16_t n = static_cast<uint16_t>(end - start);
  if (static_cast<uint32_t>(m.vsp) + n > m.msp) raise(m, kErrStack);
  std::memmove(m.mem + m.vsp, m.mem + start, n);
  m.vsp = static_cast<uint16_t>(m.vsp + n);
}

// True when the number in [start, end) is negative.
bool isNegative(const Machine& m, uint16_t start, uint16_t end) {
  if (m.mem[static_cast<uint16_t>(end - 1)] == kTypeBinary) return readBinary(m.mem + start) < 0;
  return (m.mem[static_cast<uint16_t>(start + 2)] & 1) != 0;
}

// Pushes the text pointer the body returns to, as one word: error 1 where
// pushing its two bytes would meet the machine stack.
inline void pushReturn(Machine& m, uint8_t scope) {
  uint16_t at = m.vsp;
  m.forSaved[scope - 1] = at;
  if (static_cast<uint32_t>(at) + 2 > m.msp) raise(m, kErrStack);
  uint16_t saved = savePos(m, m.tp);
  m.mem[at] = static_cast<uint8_t>(saved);
  m.mem[static_cast<uint16_t>(at + 1)] = static_cast<uint8_t>(saved >> 8);
  m.vsp = static_cast<uint16_t>(at + 2);
}

// Pops that word and puts the text pointer back.
inline void popReturn(Machine& m) {
  m.vsp = static_cast<uint16_t>(m.vsp - 2);
  m.tp = loadPos(m, m.word(m.vsp));
  rescan(m);
}

// Runs the body with the return word pushed; false when the FOR was ended
// inside it (QUIT, GOTO).
inline bool runPushedBody(Machine& m, uint8_t scope, uint16_t bodyStart) {
  m.tp = loadPos(m, bodyStart);
  rescan(m);
  runCommands(m);
  return m.forScope >= scope && !m.unwind;
}

// Runs the body once more with the return word pushed, from its decoded
// arguments: 1 when it ran and the FOR goes on, 0 when the FOR was ended
// inside it, -1 when the text has to run (b.tries is 0 once the body is
// not such a body).  oneSet tells, once b is readied, whether it is one SET
// without a condition.
inline int runDecodedStep(Machine& m, uint8_t scope, uint16_t bodyStart, engine::DecodedBody& b,
                          bool& oneSet) {
  if (b.count == 0) {
    if (!engine::prepareBody(m, loadPos(m, bodyStart), &b)) return -1;
    oneSet = engine::oneSetBody(b);
  }
  if (!(oneSet ? runDecodedSetBody(m, b) : runDecodedBody(m, b))) return -1;
  return m.forScope >= scope && !m.unwind;
}

// Runs the body once; false when the FOR was ended inside it.
inline bool runBody(Machine& m, uint8_t scope, uint16_t bodyStart) {
  pushReturn(m, scope);
  if (!runPushedBody(m, scope, bodyStart)) return false;
  popReturn(m);
  return true;
}

// The small binary integer (-32768..32767) lying in [start, end), if it is one.
bool smallBinary(const Machine& m, uint16_t start, uint16_t end, int32_t* v) {
  if (end - start != 5 || m.mem[static_cast<uint16_t>(end - 1)] != kTypeBinary) return false;
  *v = readBinary(m.mem + start);
  return *v >= kSmallMin && *v <= kSmallMax;
}

// The control variable's value plus the increment, as a number on the stack.
// Two small integers are added here as the integer engine would add them,
// after the stack check that pushing the operator and the increment makes.
void nextValue(Machine& m, uint16_t ref, uint16_t incStart, uint16_t incEnd) {
  fetchVariable(m, ref, kRefLocal);
  int32_t v, inc;
  uint16_t valStart = static_cast<uint16_t>(m.vsp - 5);
  if (smallBinary(m, valStart, m.vsp, &v) && smallBinary(m, incStart, incEnd, &inc)) {
    if (static_cast<uint32_t>(m.vsp) + 1 + 5 > m.msp) raise(m, kErrStack);
    writeBinary(m.mem + valStart, v + inc);
    return;
  }
  toNumber(m);
  pushByte(m, kClsPlus);
  pushCopy(m, incStart, incEnd);
  applyNumericOperator(m);
}

// True while the value on top may run: limit '< value (or '> when stepping
// down).  The value stays on the stack.  Two small integers are compared
// here, after the stack check of the pushes the comparison makes.
bool withinLimit(Machine& m, uint16_t limStart, uint16_t limEnd, bool down) {
  uint16_t valStart = topStart(m), valEnd = m.vsp;
  int32_t v, lim;
  if (smallBinary(m, valStart, valEnd, &v) && smallBinary(m, limStart, limEnd, &lim)) {
    if (static_cast<uint32_t>(m.vsp) + 5 + 1 + 5 > m.msp) raise(m, kErrStack);
    return down ? !(lim > v) : !(lim < v);
  }
  pushCopy(m, limStart, limEnd);
  pushByte(m, static_cast<uint8_t>((down ? kClsGreater : kClsLess) + kNegated));
  pushCopy(m, valStart, valEnd);
  applyNumericOperator(m);
  return popBinary(m) != 0;
}

// What the usual step over small integers needs, read once when the loop
// starts (the increment and limit lie in the FOR frame, which the body
// leaves alone): the increment and limit when they are binary integers in
// -32768..32767, and the control variable's key.
struct SmallStep {
  bool usable = false;   // the increment (and the limit) are such integers
  bool limited = false;
  bool down = false;
  int32_t inc = 0, lim = 0;
  uint16_t ref = 0;      // the control variable's key
  uint16_t keyLen = 0;   // its bytes
  uint64_t mask = 0;     // the bytes of a key of at most 8 compared at once
  uint16_t slot = 0;     // where the variable was found the step before
  uint16_t rec = 0;      // its value record, kept while m.sym.gen is `gen`
  uint64_t gen = 0;      // (0: none kept)
};

// Reads the increment and limit and the key of the step.
void prepareStep(const Machine& m, SmallStep& s, uint16_t ref, uint16_t keyLen, uint16_t incStart,
                 uint16_t incEnd, uint16_t limStart, uint16_t limEnd, bool limited, bool down) {
  s.limited = limited;
  s.down = down;
  s.ref = ref;
  s.keyLen = keyLen;
  // The entry's mark bit and the key's global bit are no part of the match.
  bool short8 = keyLen >= 1 && keyLen <= 8 && ref <= kPartitionArray - 8;
  s.mask = short8 ? (~uint64_t{0} >> (8 * (8 - keyLen))) & ~uint64_t{0x8080} : 0;
  s.usable = smallBinary(m, incStart, incEnd, &s.inc) && (!limited || smallBinary(m, limStart, limEnd, &s.lim));
}

// The control variable's value record found by the slot of the step before
// or a search, its entry kept in s; null when it is not defined.
[[gnu::noinline]] uint8_t* findControlRecord(Machine& m, SmallStep& s) {
  uint16_t from = m.sym.indexStart;
  uint16_t slot = s.slot;
  if (s.mask && static_cast<uint16_t>(slot - from) < static_cast<uint16_t>(m.routineEndTag - from) &&
      ((slot - from) & 1) == 0) {
    uint16_t entry = symKey(m, slot);
    if (entry <= kPartitionArray - 16) {
      uint64_t a, b;
      std::memcpy(&a, m.mem + s.ref, 8);
      std::memcpy(&b, m.mem + entry, 8);
      if (((a ^ b) & s.mask) == 0) {
        s.rec = static_cast<uint16_t>(entry + s.keyLen);
        s.gen = m.sym.gen;
        return m.mem + s.rec;
      }
    }
  }
  bool found;
  slot = symFindAt(m, s.ref, slot, &found);
  if (!found) return nullptr;
  s.slot = slot;
  s.rec = symValue(m, slot);
  s.gen = m.sym.gen;
  return m.mem + s.rec;
}

// The control variable's value record: in the entry kept for it while no
// entry has left its place since, else first looked for in the slot where
// it was found the step before (a position of the symbol index, which lies
// from m.sym.indexStart up to m.routineEndTag, whose node must still have
// the key), then searched for; null when it is not defined.
inline uint8_t* controlRecord(Machine& m, SmallStep& s) {
  if (s.gen == m.sym.gen) return m.mem + s.rec;
  return findControlRecord(m, s);
}

// The usual step, over small integers, made in the control variable's own
// record: it still holds a binary integer in -32768..32767 and the increment
// and limit are such integers too.  It runs while the body's return word is
// still pushed: the step reads no text, and after it the body runs again
// with that same word at the same place, so it stays.  The stack checks are
// those of the pushes the general step makes from the stack top below the
// word.  kGeneral when the general step must run, kFull for error 1, else
// kEnded or kStepped (the variable is then stepped).
enum : int { kGeneral = -1, kEnded = 0, kStepped = 1, kFull = 2 };
int smallStep(Machine& m, SmallStep& s) {
  if (!s.usable) return kGeneral;
  uint8_t* rec = controlRecord(m, s);
  if (!rec || rec[0] != kTypeBinary) return kGeneral;
  int32_t v = readBinary(rec + 1);
  if (v < kSmallMin || v > kSmallMax) return kGeneral;
  uint32_t top = static_cast<uint16_t>(m.vsp - 2);
  if (top + (s.limited ? 16 : 11) > m.msp) return kFull;
  int32_t next = v + s.inc;
  if (s.limited && (s.down ? s.lim > next : s.lim < next)) return kEnded;
  writeBinary(rec + 1, next);
  return kStepped;
}

// One FOR parameter; false when the FOR was ended inside a body.
bool forParameter(Machine& m, uint8_t scope, uint16_t ref, uint16_t keyLen, uint16_t bodyStart) {
  evaluate(m);
  if (m.cc != kClsColon) {
    if (m.skip) return true;
    storeVariable(m, ref, kRefLocal);
    dropValue(m);
    pushByte(m, kSingle);
    bool going = runBody(m, scope, bodyStart);
    if (going) popByte(m);
    return going;
  }
  if (!m.skip) toNumber(m);
  uint16_t startBegin = m.skip ? 0 : topStart(m);
  advance(m);
  evalNumber(m);
  uint16_t incStart = m.skip ? 0 : topStart(m), incEnd = m.vsp;
  uint8_t kind = kStep;
  uint16_t limStart = 0, limEnd = 0;
  if (m.cc == kClsColon) {
    advance(m);
    evalNumber(m);
    kind = kStepLimit;
    if (!m.skip) {
      limStart = topStart(m);
      limEnd = m.vsp;
    }
  }
  if (m.skip) return true;
  uint16_t paramEnd = m.tp;
  // The start value goes to the variable; increment and limit stay.
  pushCopy(m, startBegin, incStart);
  storeVariable(m, ref, kRefLocal);
  dropValue(m);
  uint16_t afterInc = kind == kStepLimit ? limStart : incEnd;
  uint16_t incLen = static_cast<uint16_t>(afterInc - incStart);
  uint16_t limLen = static_cast<uint16_t>(limEnd - limStart);
  std::memmove(m.mem + startBegin, m.mem + incStart, static_cast<size_t>(m.vsp - incStart));
  m.vsp = static_cast<uint16_t>(startBegin + incLen + limLen);
  incStart = startBegin;
  incEnd = static_cast<uint16_t>(startBegin + incLen);
  limStart = incEnd;
  limEnd = static_cast<uint16_t>(limStart + limLen);
  bool down = isNegative(m, incStart, incEnd);
  pushByte(m, kind);
  uint16_t kindAt = m.vsp;
  if (kind == kStepLimit) {
    fetchVariable(m, ref, kRefLocal);
    toNumber(m);
    bool ok = withinLimit(m, limStart, limEnd, down);
    m.vsp = kindAt;
    if (!ok) {
      m.vsp = startBegin;
      m.tp = paramEnd;
      rescan(m);
      return true;
    }
  }
  SmallStep usual;
  prepareStep(m, usual, ref, keyLen, incStart, incEnd, limStart, limEnd, kind == kStepLimit, down);
  engine::DecodedBody body;
  bool decoded = true;  // the body may run from decoded arguments
  bool oneSet = false;  // (set whenever body is readied)
  pushReturn(m, scope);
  for (;;) {
    int ran = -1;
    if (decoded) {
      ran = runDecodedStep(m, scope, bodyStart, body, oneSet);
      decoded = body.count != 0 || body.tries != 0;
    }
    if (ran < 0 && !runPushedBody(m, scope, bodyStart)) return false;
    if (ran == 0) return false;
    int step = smallStep(m, usual);
    if (step == kStepped) continue;
    popReturn(m);
    if (step == kFull) raise(m, kErrStack);
    if (step == kEnded) break;
    nextValue(m, ref, incStart, incEnd);
    if (kind == kStepLimit && !withinLimit(m, limStart, limEnd, down)) break;
    storeVariable(m, ref, kRefLocal);
    m.vsp = kindAt;
    pushReturn(m, scope);
  }
  m.vsp = startBegin;
  m.tp = paramEnd;
  rescan(m);
  return true;
}

}  // namespace

void cmdFor(Machine& m) {
  Nest nest(m, 24);
  if (m.cc != kClsSpace) raise(m, kErrSpace);
  advance(m);
  uint16_t base = m.vsp;
  uint8_t kind = parseRef(m);
  if (kind != kRefLocal) raise(m, kErrName);
  uint16_t ref = 0, keyLen = 0;
  if (!m.skip) {
    keyLen = m.word(static_cast<uint16_t>(m.vsp - 2));
    ref = refStartBelow(m, m.vsp);
  }
  uint16_t bodyStart = savePos(m, findBodyStart(m));
  if (m.forScope >= Machine::kMaxFors) raise(m, kErrStack);
  if (!m.skip) pushWord(m, bodyStart);
  ++m.forScope;
  uint8_t scope = m.forScope;
  m.forBase[scope - 1] = base;
  expect(m, kClsEqual, kErrEquals);
  for (;;) {
    if (!forParameter(m, scope, ref, keyLen, bodyStart)) {
      // Ended by QUIT or GOTO inside the body: the line ends here.
      m.skip |= 2;
      commandDone(m);
      return;
    }
    if (m.cc != kClsComma) break;
    advance(m);
  }
  --m.forScope;
  m.vsp = base;
  m.skip |= 2;
  while (m.cc == kClsSpace) advance(m);
  commandDone(m);
}

void quitInnermostFor(Machine& m) {
  uint8_t scope = m.forScope;
  uint16_t saved = m.forSaved[scope - 1];
  m.tp = loadPos(m, m.word(saved));
  m.vsp = m.forBase[scope - 1];
  --m.forScope;
  m.skip |= 2;
  rescan(m);
}

void endAllFors(Machine& m) {
  if (m.forScope == 0) return;
  m.vsp = m.forBase[0];
  m.forScope = 0;
}

}  // namespace tessera
