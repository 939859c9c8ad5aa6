// XECUTE arguments that are string literals whose text is one SET command
// of up to four decoded arguments, e.g.  X "S X=X+I#99991" : run straight
// from the arguments' forms, without pushing the text and the frame and
// without a nested level.  Every argument is evaluated before any is
// stored, so each must read nothing that one ahead of it stores.
//
// What the text interpreter's way leaves that a program can see is left
// the same: the stored values, the keyboard polls after the command and at
// the end of the text (an end asked for there ends the run, and the break
// key found there breaks inside the XECUTE level, with the frame pushed as
// it would be), the start-up flag, the routine pinned again by the frame's
// pop, the command status and the text pointer after the literal.
// Everything else the text interpreter does for it lies above the stack top
// once the frame is popped.  It is taken only where nothing but these can
// happen: no error (the stack room is more than the frame, the copied text,
// the nested level and the SET can use, the frame list has room, and the
// value goes into the target's entry as it is, so that the store allocates
// nothing), no break request, no global changes waiting for a checkpoint.
// Anything else is left to the text interpreter before anything has
// changed.
#include <cstring>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/for_control.h"
#include "core/frames.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "devices/console.h"
#include "engine/decoded_forms.h"
#include "host/host.h"
#include "routines/routine_area.h"
#include "values/value_stack.h"
#include "variables/symbols.h"

namespace tessera::engine {

namespace {

// Stack room the text interpreter's way may use at most: the string, the
// frame, the nested level's reserve and headroom, and the SET argument's
// room; below it the text interpreter runs the argument.
constexpr uint16_t kXecuteRoom = kMaxText + 2 + FrameImage::kMax + 8 + kLevelNest + kHeadroom + kRoom;

// The ways of the set of the literal at `at`.
inline XecuteForm* xecuteSet(DecodedCache& c, uint16_t at) { return c.xecutes + at % kXecuteSlots * kXecuteWays; }

// The way that holds the literal at `at`, or null.
inline XecuteForm* xecuteWay(DecodedCache& c, uint16_t at) {
  XecuteForm* set = xecuteSet(c, at);
  if (set[0].at == at) return set;
  if (set[1].at == at) return set + 1;
  return nullptr;
}

// Notes way x of the set of `at` as the one met last.
inline void metLast(DecodedCache& c, uint16_t at, const XecuteForm& x) {
  c.xecuteRecent[at % kXecuteSlots] = static_cast<uint8_t>(&x - xecuteSet(c, at));
}

// The way that a literal at `at`, which neither way holds, is to take: an
// empty one, else the one not met last.
inline XecuteForm& xecuteVictim(DecodedCache& c, uint16_t at) {
  XecuteForm* set = xecuteSet(c, at);
  if (set[0].state == kEmpty) return set[0];
  if (set[1].state == kEmpty) return set[1];
  return set[1 - c.xecuteRecent[at % kXecuteSlots]];
}
inline XecuteRefusal& refusalSlot(DecodedCache& c, uint16_t at) { return c.xecuteRefused[at % kXecuteSlots]; }

// Stores a value readied by readyInPlaceSet (no variable has changed since)
// into its target's entry: the record that symStoreInEntry writes from the
// value on the stack, written from the readied bytes themselves.
inline void storeInPlaceSet(Machine& m, const ArgForm& f, const InPlaceSet& s) {
  uint8_t* rec = m.mem + static_cast<uint16_t>(s.loc + 4 + f.targetLen);
  uint8_t type = s.value[s.bytes - 1];
  rec[0] = type;
  if (type == kTypeBinary) {
    std::memcpy(rec + 1, s.value, 4);
  } else {
    TESSERA_ASSERT(type == kTypeDecimal);
    uint8_t data = s.value[s.bytes - 2];
    rec[1] = data;
    copyRecordData(rec + 2, s.value, data);
  }
  ++m.decoded->runs;
}

// True when the n characters at t are those kept in x.text.
inline bool sameChars(const uint8_t* t, const XecuteForm& x, int n) { return sameKeptText(t, x.text, n); }

// Characters of the XECUTE text of x (between the quotes).
inline int textLength(const XecuteForm& x) { return x.len - 3; }

// Leaves x to the text interpreter; `retry` other texts at its place are
// let pass before one is noted again.  The refusal is noted for the inline
// check too.
void refuse(DecodedCache& c, XecuteForm& x, const uint8_t* t, uint8_t retry) {
  x.state = kRefused;
  x.retry = retry;
  x.head = load8(t);
  refusalSlot(c, x.at) = XecuteRefusal{x.at, x.head};
}

// At first sight of the literal at t: keeps its characters in x when they
// have the shape taken here (a quote, "S " and an argument, a quote, then a
// space, a comma or the line end); refuses it otherwise.
void note(DecodedCache& c, XecuteForm& x, uint16_t at, const uint8_t* t) {
  x.at = at;
  int q = 1;
  while (q < kMaxText - 2 && t[q] != '"' && kCharClass[t[q]] != kClsEnd) ++q;
  uint8_t after = kCharClass[t[q + 1]];
  if (q >= kMaxText - 2 || t[q] != '"' || t[q + 1] == '"' ||
      (after != kClsSpace && after != kClsComma && after != kClsEnd) || q < 5 || (t[1] | 0x20) != 's' ||
      t[2] != ' ') {
    refuse(c, x, t, 1);
    return;
  }
  x.len = static_cast<uint8_t>(q + 2);
  x.afterClass = after;
  std::memcpy(x.text, t, x.len);
  x.misses = 0;
  x.state = kSeen;
}

// True when the local `word` of n characters is the target of one of the
// first k arguments of x.
bool anEarlierTarget(const XecuteForm& x, int k, uint64_t word, uint8_t n) {
  for (int j = 0; j < k; ++j)
    if (x.set[j].targetLen == n && x.set[j].targetWord == word) return true;
  return false;
}

// True when argument k of x can be evaluated before the arguments ahead of
// it are stored (the first always can): it reads none of their targets; its
// operands are locals (with their subscripts), literals and groups.  (A
// store into an entry as it is changes no entry's room or place.)
bool independent(const XecuteForm& x, int k) {
  if (k == 0) return true;
  const ArgForm& f = x.set[k];
  if (f.functions) return false;
  for (int i = 0; i < f.count; ++i) {
    const Operand& o = f.opnd[i];
    if (o.fn != kNoFunction) return false;
    if (o.nameLen != 0 && anEarlierTarget(x, k, o.word, o.nameLen)) return false;
    if (o.sub.kind == kLocalSubscript && anEarlierTarget(x, k, o.sub.word, o.sub.nameLen)) return false;
  }
  return true;
}

// Decodes the SET arguments of x's text as they stand in the text, followed
// by the CR that ends an XECUTE text; refuses x when one has no form, one
// does not store into a plain local, or one reads what one ahead of it
// stores (they are all evaluated before any is stored).
void decode(DecodedCache& c, XecuteForm& x) {
  alignas(8) uint8_t line[2 * kMaxText + 16] = {};
  int argLen = textLength(x) - 2;
  std::memcpy(line, x.text + 3, argLen);
  line[argLen] = 13;
  int at = 0;
  x.count = 0;
  for (;;) {
    ArgForm& f = x.set[x.count];
    f.at = 0;
    f.state = kEmpty;
    if (!decodeSetText(line + at, f) || f.targetSub.kind != kNoSubscript || !independent(x, x.count)) {
      refuse(c, x, x.text, 1);
      return;
    }
    ++x.count;
    at += f.len - 1;
    if (at == argLen) break;
    if (line[at] != ',' || x.count == kXecuteArgs) {
      refuse(c, x, x.text, 1);
      return;
    }
    ++at;
  }
  x.state = kDecoded;
}

// The XECUTE level's state as the text interpreter enters it: the text on
// the stack as a string, the frame above it, the text the current line.
void enterLevelState(Machine& m, const XecuteForm& x) {
  int n = textLength(x);
  uint16_t at = m.vsp;
  std::memcpy(m.mem + at, x.text + 1, n);
  m.mem[at + n] = static_cast<uint8_t>(n);
  m.mem[at + n + 1] = kTypeString;
  m.vsp = static_cast<uint16_t>(at + n + 2);
  m.tp = static_cast<uint16_t>(x.at + x.len - 1);
  pushXecuteFrame(m);
}

// The line hook (the lockstep harness) at the start of the XECUTE level,
// shown the state the text interpreter has there, which is then undone.
[[gnu::noinline, gnu::cold]] void showLevelStart(Machine& m, const XecuteForm& x) {
  uint16_t vsp = m.vsp, msp = m.msp, tp = m.tp, curLine = m.curLine, xDepth = m.xDepth;
  uint16_t frames = m.frameCount, level = m.level;
  uint8_t cc = m.cc, context = m.context, forScope = m.forScope, indKind = m.indKind;
  enterLevelState(m, x);
  m.msp = static_cast<uint16_t>(m.msp - kLevelNest);
  ++m.level;
  m.lineHook(m, m.lineHookData);
  m.vsp = vsp;
  m.msp = msp;
  m.tp = tp;
  m.curLine = curLine;
  m.xDepth = xDepth;
  m.frameCount = frames;
  m.level = level;
  m.cc = cc;
  m.context = context;
  m.forScope = forScope;
  m.indKind = indKind;
}

// Enters the XECUTE level as the text interpreter has it after the SET
// command: the frame pushed, the text pointer at the text's CR.
[[gnu::cold]] void enterAfterCommand(Machine& m, const XecuteForm& x) {
  enterLevelState(m, x);
  m.tp = static_cast<uint16_t>(m.curLine + textLength(x));
  rescan(m);
  m.status = 3;
  m.match = 1;
  m.argForm = kArgsPresent;
  m.skip = 0;
}

// An end request found at a poll inside the XECUTE level: the run ends with
// the state the text interpreter has there (the frame pushed, the text
// pointer at the text's CR after the SET command).
[[noreturn, gnu::noinline, gnu::cold]] void endInsideLevel(Machine& m, const XecuteForm& x) {
  enterAfterCommand(m, x);
  throw Exit{0};
}

// A poll that found the break key inside the XECUTE level: the level is
// entered as the text interpreter has it there (the frame pushed, the text
// pointer at the text's CR after the SET command) and runs on from that poll.
[[gnu::noinline, gnu::cold]] void breakInsideLevel(Machine& m, const XecuteForm& x, bool atLineEnd) {
  KeepForSlots keep(m);
  enterAfterCommand(m, x);
  runXecuteLevelAtBreakKey(m, atLineEnd);
}

// One poll inside the XECUTE level with the break keys enabled, as the
// text interpreter's poll has it; true when it found the break key (the
// rest of the level has then run as it runs from its text).
bool pollInside(Machine& m, const XecuteForm& x, bool atLineEnd) {
  Host& h = *m.host;
  if (h.endAsked()) endInsideLevel(m, x);
  int key = h.pollKey();
  if (key < 0) return false;
  if (key != 3) {
    handlePauseEchoKey(m, key);
    return false;
  }
  breakInsideLevel(m, x, atLineEnd);
  return true;
}

// What the pop of the frame leaves when the current routine has no name and
// is not the home routine: the routine looked for by it, the label as the
// frame keeps it, the position after the literal (kept relative to the
// routine text in a routine line, which the look-up may move).
[[gnu::noinline, gnu::cold]] void popFrameStateByName(Machine& m, const XecuteForm& x) {
  uint16_t line = m.curLine, tp = static_cast<uint16_t>(x.at + x.len - 1);
  if (m.context == kCtxRoutine) {
    line = static_cast<uint16_t>(line - m.rt.textStart);
    tp = static_cast<uint16_t>(tp - m.curLine);
  }
  const uint8_t* name = m.mem + m.rt.current;
  uint8_t counted[9];
  counted[0] = name[0];
  std::memcpy(counted + 1, name + 1, 8);
  reestablishRoutine(m, counted);
  if (m.curLabel[0] > 8) m.curLabel[0] = 8;
  if (m.context == kCtxRoutine) {
    line = static_cast<uint16_t>(line + m.rt.textStart);
    tp = static_cast<uint16_t>(tp + line);
  }
  m.curLine = line;
  m.tp = tp;
  rescan(m);
}

// What the pop of the frame leaves: the routine made current again as the
// frame names it, the label as the frame keeps it.  The frame names the
// current routine (usualState: a name of at most 8 characters), which
// reestablishCurrent finds where it lies and pins; a home routine without a
// name is made current again where it lies.  The line and the position
// after the literal then stay where they are, and the text pointer is left
// to the caller (false).  Another routine without a name is looked for by
// it, and the text pointer is placed here (true).
inline bool popFrameState(Machine& m, const XecuteForm& x) {
  if (m.mem[m.rt.current] != 0) {
    pinCurrent(m);
  } else if (m.rt.current == m.rt.home) {
    setCurrent(m, m.rt.home);
  } else {
    popFrameStateByName(m, x);
    return true;
  }
  if (m.curLabel[0] > 8) m.curLabel[0] = 8;
  return false;
}

// True when the state is the usual one in which nothing but the SET's store
// and the polls' end checks can come of the XECUTE, besides what a FOR
// body's decoded commands ensure already (no reference mode, no skip mode,
// not an indirect text: prepareBody and runDecodedBody check them).
inline bool usualInBody(const Machine& m) {
  TESSERA_ASSERT(!m.reference && m.skip == 0 && m.context != kCtxIndirect);
  return m.indKind == 0 && m.breakRequest == 0 && !m.gf.unsaved && m.frameCount < Machine::kMaxFrames &&
         m.mem[m.rt.current] <= kNameMax && m.msp >= m.vsp && static_cast<uint16_t>(m.msp - m.vsp) >= kXecuteRoom;
}

// usualState for an XECUTE argument met by the text interpreter.
inline bool usualState(const Machine& m) {
  return !m.reference && m.skip == 0 && m.context != kCtxIndirect && usualInBody(m);
}

// Runs the SET arguments of x (of more than one): every argument is
// evaluated before any is stored (decode saw that none reads what one ahead
// of it stores), a lockstep run shown the level's start between; false,
// with nothing changed, when one cannot be stored as it is.
[[gnu::noinline]] bool setSeveral(Machine& m, const XecuteForm& x) {
  InPlaceSet s[kXecuteArgs];
  int n = x.count;
  for (int k = 0; k < n; ++k)
    if (!readyInPlaceSet(m, x.set[k], &s[k])) return false;
  if (m.lineHook) showLevelStart(m, x);
  for (int k = 0; k < n; ++k) storeInPlaceSet(m, x.set[k], s[k]);
  return true;
}

// Runs the SET arguments of x as setSeveral does.
[[gnu::always_inline]] inline bool setArguments(Machine& m, const XecuteForm& x) {
  if (x.count != 1) [[unlikely]] return setSeveral(m, x);
  InPlaceSet s;
  if (!readyInPlaceSet(m, x.set[0], &s)) return false;
  if (m.lineHook) showLevelStart(m, x);
  storeInPlaceSet(m, x.set[0], s);
  return true;
}

// What run came to: not run (nothing changed), run, run with the text
// pointer placed after the literal by the frame's pop, or run with the
// break key found at a poll inside the level (which then ran from its
// text).
enum : int { kNotRun = 0, kRan = 1, kRanPlaced = 2, kRanBroken = 3 };

// Runs x's SET and leaves what the XECUTE leaves but, when kRan, the text
// pointer, its class and m.match (after the literal, once the frame is
// popped); kNotRun, with nothing changed, when the text interpreter has to.
[[gnu::always_inline]] inline int runLevel(Machine& m, XecuteForm& x) {
  if (!setArguments(m, x)) return kNotRun;
  // The polls after the command and at the text's end.
  ++m.decoded->xecuted;
  if (!m.breakEnable) {
    Host& h = *m.host;
    if (h.endAsked() || h.endAsked()) endInsideLevel(m, x);
  } else if (pollInside(m, x, false) || pollInside(m, x, true)) {
    return kRanBroken;
  }
  m.startupFlag |= 2;
  bool placed = popFrameState(m, x);
  m.status = 0;
  m.argForm = kArgsPresent;
  return placed ? kRanPlaced : kRan;
}

// runLevel, the text pointer then left after the literal.
int run(Machine& m, XecuteForm& x) {
  int ran = runLevel(m, x);
  if (ran == kRan) {
    m.tp = static_cast<uint16_t>(x.at + x.len - 1);
    m.cc = x.afterClass;
  }
  if (ran != kRanBroken) m.match = 1;
  return ran;
}

}  // namespace

[[gnu::noinline]] bool runDecodedXecuteSlow(Machine& m) {
  uint16_t at = m.tp;
  if (at > kPartitionTop - kMaxText || !usualState(m)) return false;
  if (!m.decoded) m.decoded = newDecodedCache();
  DecodedCache& c = *m.decoded;
  XecuteForm* way = xecuteWay(c, at);
  XecuteForm& x = way ? *way : xecuteVictim(c, at);
  metLast(c, at, x);
  const uint8_t* t = m.mem + at;
  if (way) {
    switch (x.state) {
      case kDecoded:
        if (sameChars(t, x, x.len)) {
          if (run(m, x) != kNotRun) {
            x.misses = 0;
            return true;
          }
          if (++x.misses >= kMaxMisses) refuse(c, x, t, 1);
          return false;
        }
        break;
      case kSeen:
        if (sameChars(t, x, x.len)) {
          // Second sight of the same literal: decoded now.
          decode(c, x);
          return x.state == kDecoded && run(m, x) != kNotRun;
        }
        if (++x.misses >= kMaxMisses) {
          refuse(c, x, t, kVolatileRetry);
          return false;
        }
        break;
      case kRefused:
        if (load8(t) == x.head || --x.retry != 0) return false;
        break;
      default:
        break;
    }
  } else {
    x.misses = 0;
  }
  // A text at the place that is not refused: the inline check passes it.
  refusalSlot(c, at).at = 0;
  uint8_t misses = x.misses;
  note(c, x, at, t);
  if (x.state == kSeen) x.misses = misses;
  return false;
}

XecuteForm* decodedXecuteAt(Machine& m, uint16_t at) {
  DecodedCache* c = m.decoded;
  if (!c || at > kPartitionTop - kMaxText) return nullptr;
  XecuteForm* x = xecuteWay(*c, at);
  if (!x || x->state != kDecoded || !sameChars(m.mem + at, *x, x->len)) return nullptr;
  metLast(*c, at, *x);
  return x;
}

int runXecuteForm(Machine& m, XecuteForm& x) {
  // A miss is left to the text's own try, which counts it.
  if (!usualInBody(m)) return kCommandText;
  switch (runLevel(m, x)) {
    case kRan:
      x.misses = 0;
      return kCommandRan;
    case kRanPlaced:
      // The text pointer was placed by the routine's look-up: the command
      // ends from it as the text's does.
      m.match = 1;
      x.misses = 0;
      return kCommandLeft;
    case kRanBroken:
      return kCommandLeft;
    default:
      return kCommandText;
  }
}

uint64_t decodedXecutes(const Machine& m) { return m.decoded ? m.decoded->xecuted : 0; }

}  // namespace tessera::engine
