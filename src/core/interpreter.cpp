// The main loops: fetch a line, run its commands, handle the end of a text
// level, and catch errors where they are to be trapped or reported.
#include "core/interpreter.h"

#include <csignal>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/frames.h"
#include "core/handlers.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "core/remembered.h"
#include "core/report.h"
#include "devices/console.h"
#include "devices/output.h"
#include "engine/decoded.h"
#include "globals/globals.h"
#include "host/host.h"
#include "routines/line_edit.h"
#include "routines/line_fetch.h"
#include "values/string_functions.h"
#include "values/value_stack.h"
#include "variables/set_store.h"

namespace tessera {

namespace {

// Ends the run in the orderly way an end request asks for.
[[noreturn, gnu::noinline, gnu::cold]] void endNow() { throw Exit{0}; }

// The keyboard poll between commands while the break keys are enabled.
[[gnu::noinline]] void pollKeys(Machine& m) {
  int key = pollKeyRaw(m);
  if (key < 0) return;
  if (key == 3) {
    if (m.context == kCtxDirect) throw Abort{};
    breakFromKeyboard(m);
    return;
  }
  handlePauseEchoKey(m, key);
}

// The poll between commands; with the break keys disabled only an orderly
// end is looked for (keys stay queued for the next read).
[[gnu::always_inline]] inline void pollInline(Machine& m) {
  if (!m.breakEnable) {
    // The host's end flag is read in place where it has one.
    if (const volatile std::sig_atomic_t* flag = m.host->endFlag) {
      if (*flag != 0) endNow();
    } else if (m.host->endRequested()) {
      endNow();
    }
    return;
  }
  pollKeys(m);
}

// Between two commands, where the trees in the buffers are whole: while
// there are changes, the clock is asked every 32 commands whether a
// checkpoint is overdue, so that a line that runs on (a long FOR loop) is
// checkpointed while it runs.  Lines that end in time are checkpointed at
// their ends, whole.
inline void tickBetweenCommands(Machine& m) {
  if (m.gf.unsaved && ++m.gf.sinceTick >= 32) [[unlikely]] {
    m.gf.sinceTick = 0;
    globalsTick(m, 1500);
  }
}

// Keeps the nesting-level count in step with the C++ nesting.
class LevelGuard {
 public:
  explicit LevelGuard(Machine& m) : m_(m) { ++m_.level; }
  ~LevelGuard() { --m_.level; }

 private:
  Machine& m_;
};

// True when the previous direct-mode line's copy was pushed at this prompt's
// level and is still on the stack, to be popped before the next line: a
// break frame pushed above an outer line's copy keeps that copy, whatever
// the command status the last line left (a comment-only line sets none).
inline bool ownsLineCopy(const Machine& m) {
  if (m.lineCopy == 0) return false;
  uint16_t base = m.breakDepth > 0 ? m.breakFrame[m.breakDepth - 1] : kStackArea;
  return m.lineCopy >= base;
}

// Copies the line in the console line buffer onto the value stack and makes
// the copy the current line.
void startDirectLine(Machine& m, int count) {
  m.dev[0].x = 0;
  m.dev[0].y += 2;
  if (ownsLineCopy(m)) m.vsp = m.lineCopy;
  if (count >= 255) {
    // Too long to run: the report shows the line where it was typed.
    m.context = kCtxDirect;
    m.curLine = kConsoleLine;
    m.tp = static_cast<uint16_t>(kConsoleLine + 254);
    raise(m, kErrTooLong);
  }
  m.lineCopy = m.vsp;
  pushBytes(m, m.mem + kConsoleLine, static_cast<uint16_t>(count));
  pushByte(m, 13);
  pushLenType(m, static_cast<uint8_t>(count + 1), kTypeString);
  m.curLine = m.lineCopy;
  m.tp = m.lineCopy;
  rescan(m);
}

// True when the line in the console buffer holds a TAB.
bool hasTab(Machine& m, int count) {
  for (int i = 0; i < count; ++i)
    if (m.mem[kConsoleLine + i] == 9) return true;
  return false;
}

// Direct mode: prompt, read a line, hand routine lines to the editor.
[[gnu::noinline]] void fetchDirect(Machine& m) {
  for (;;) {
    if (m.startupFlag == 3) throw Exit{0};
    if (m.io != 0) {
      m.io = 0;
      selectDevice(m, 0);
    }
    consoleNewLine(m);
    consoleOut(m, '>');
    if (!m.firstPrompt) {
      outputFlush(m);
      while (!m.host->keyWaiting()) seedTick(m);
      seedFinish(m);
      m.firstPrompt = true;
    }
    int count = consoleLineInput(m);
    consoleNewLine(m);
    outputFlush(m);  // the line end shows before a long run starts
    releasePinnedRoutine(m);
    if (count == 0) continue;
    if (hasTab(m, count)) {
      m.curLine = kConsoleLine;
      m.tp = kConsoleLine;
      insertDirectLine(m, count);
      continue;
    }
    startDirectLine(m, count);
    return;
  }
}

// Positions the current line and text pointer on the next line to run, or
// sets command status 4 when the current text is exhausted.
void fetchLine(Machine& m) {
  if (!xecuteInRoutine(m)) {
    if (m.xDepth) {
      m.status = 4;
      return;
    }
    if (m.startupFlag == 1) {
      int count = m.cfg()[kCfgStartupLen];
      if (count > 254) count = 254;
      startDirectLine(m, count);
      return;
    }
  }
  if (m.context == kCtxRoutine) {
    nextRoutineLine(m);
    return;
  }
  fetchDirect(m);
}

// Whether this level takes errors that are not trapped: the top level, or
// the level that runs the innermost break prompt.
bool ownsErrors(const Machine& m) {
  if (m.breakDepth > 0) return m.breakLevel[m.breakDepth - 1] == m.level;
  return m.level == 1;
}

// Discards what the failing lines left and returns to the prompt.
[[gnu::noinline, gnu::cold]] void recover(Machine& m) {
  consoleNewLine(m);
  m.io = 0;
  selectDevice(m, 0);
  m.timedRead = false;
  if (m.breakDepth > 0) {
    m.vsp = m.breakFrame[m.breakDepth - 1];
  } else {
    m.vsp = kStackArea;
  }
  while (m.frameCount && m.frameTop[m.frameCount - 1] > m.vsp) --m.frameCount;
  m.lineCopy = 0;
  topLevelReset(m);
}

// Reports an error this level takes and returns to the prompt.
[[gnu::noinline, gnu::cold]] void reportAndRecover(Machine& m, int code) {
  reportError(m, code);
  recover(m);
}

// What runCommands leaves before a command's word is looked up: the
// command mark (returned), status 0, no skip past a postconditional.
inline uint16_t beginCommand(Machine& m) {
  if (m.breakRequest & 4) m.breakRequest = 1;
  m.skip &= static_cast<uint8_t>(~1);
  m.status = 0;
  m.cmdMark = m.vsp;
  return m.vsp;
}

// The part of runCommands after a command: the tick, the poll and a break
// request (*broke set when it entered one); true when the next command of
// the line follows.
[[gnu::always_inline]] inline bool commandFinished(Machine& m, bool* broke = nullptr) {
  tickBetweenCommands(m);
  pollInline(m);
  if (m.breakRequest & 1) {
    if (broke) *broke = true;
    enterBreak(m);
  }
  return !(m.skip & 2) && m.status == 1;
}

// The end of runCommands, once no command follows: a Ctrl-C seen at the
// line end breaks here (*broke set when it did).
[[gnu::always_inline]] inline void lineFinished(Machine& m, bool* broke = nullptr) {
  bool requested = m.breakRequest & 1;
  pollInline(m);
  if (!requested && (m.breakRequest & 1)) {
    if (broke) *broke = true;
    enterBreak(m);
  }
  m.skip = 0;
}

// An error raised by a command run from its decoded forms, as runCommands
// meets it: rethrown unless a trap takes it, then the rest of the line.
[[gnu::cold]] void trapInLine(Machine& m, const MError& e, uint16_t mark) {
  if (!m.trapArmed || m.context == kCtxDirect) throw;
  takeTrap(m, e.code, mark);
  runCommands(m);
}

// runCommands from the QUIT at `quit` whose word the line end follows, as
// runCommands looks its word up and runs it and then goes on; true (the
// line has run).
[[gnu::noinline]] bool runLineEndQuit(Machine& m, uint16_t quit) {
  uint16_t mark = beginCommand(m);
  m.lockInProgress = false;
  m.tp = static_cast<uint16_t>(quit + 1);
  rescan(m);
  try {
    if (m.skip == 0 && m.forScope == 0 && m.indKind == 0 && m.xDepth == 0 && m.doDepth != 0) {
      // cmdQuit at the line end of a called level: no postconditional, no
      // argument, nothing but the DO frame to end.
      m.argForm = kArgsNoneEol;
      popDoFrame(m);
      m.unwind = 1;
      m.status |= 1;
    } else {
      cmdQuit(m);
    }
  } catch (MError& e) {
    trapInLine(m, e, mark);
    return true;
  }
  if (m.unwind) return true;
  if (commandFinished(m)) {
    runCommands(m);
  } else {
    lineFinished(m);
  }
  return true;
}

// runCommands for the line a remembered DO placed when it is "S args Q"
// with every SET argument decoded: the SET's arguments run from their
// forms, then the QUIT ends the level, with everything before, between and
// after them as runCommands, the command words and their argument lists
// leave it.  An argument that falls back hands the rest of the line to the
// text interpreter.  False, with nothing done, when it is not such a line.
[[gnu::noinline]] bool runDecodedCalledLine(Machine& m) {
  uint16_t quit;
  const engine::DecodedBody* line = engine::prepareCalledLine(m, m.tp, &quit);
  if (!line) return false;
  const engine::DecodedBody& b = *line;
  // The SET, as runDecodedBody runs it (levelLoop has just cleared skip
  // mode and the indirection kind).
  uint16_t mark = beginCommand(m);
  m.lockInProgress = false;
  m.argForm = kArgsPresent;
  m.tp = b.at[0];
  rescan(m);
  try {
    int k = engine::runBodyArguments(m, b);
    if (k < b.count) {
      m.tp = b.at[k];
      rescan(m);
      if (k > 0) m.match = 0;
      setRemainingArguments(m);
    } else {
      // argSeparator at the space before the Q, then commandDone.
      m.tp = quit;
      rescan(m);
      m.match = 1;
      m.status = 1;
      engine::noteDecodedLine(m);
    }
  } catch (MError& e) {
    trapInLine(m, e, mark);
    return true;
  }
  if (m.unwind) return true;
  if (!commandFinished(m)) {
    lineFinished(m);
    return true;
  }
  if (m.tp != quit) {
    runCommands(m);
    return true;
  }
  return runLineEndQuit(m, quit);
}

// runCommands for a routine line whose only command is Q or q: the QUIT
// run as above.  False, with nothing done, for any other line.
inline bool runQuitLine(Machine& m) {
  uint16_t tp = m.tp;
  if (m.reference || (m.mem[tp] | 0x20) != 'q' || kCharClass[m.mem[tp + 1]] != kClsEnd) return false;
  return runLineEndQuit(m, tp);
}

// runCommands for a routine line just fetched when it is a body of SET, IF
// and DO commands readied from its decoded forms (engine::lineBody); false,
// with nothing done, when it is not.
[[gnu::noinline]] bool runDecodedLine(Machine& m);

// How a level starts: with the commands at the text pointer (XECUTE), by
// fetching a line, or (a level entered by DO) on the line DO placed, whose
// fetch can only be the routine-line step.
// A level entered by a remembered DO may be given where the placed line's
// commands start (kPlacedAt).
// An XECUTE level entered by the decoded engine starts at a poll that found
// the break key (kBreakAfterCommand, kBreakAtLineEnd).
enum class Start : uint8_t { kAtText, kFetch, kPlaced, kPlacedAt, kBreakAfterCommand, kBreakAtLineEnd };

// Where the placed line's commands start, for Start::kPlacedAt.
struct PlacedAt {
  uint16_t tp = 0;
  uint8_t labelLen = 0;
};

// The rest of runCommands from a poll that found the break key: after the
// command, the break entered, then the line end as runCommands has it; at
// the line end, the break entered.
[[gnu::noinline, gnu::cold]] void resumeAtBreakKey(Machine& m, bool atLineEnd) {
  breakFromKeyboard(m);
  bool requested = false;
  if (!atLineEnd) {
    if (m.breakRequest & 1) enterBreak(m);
    if (!(m.skip & 2) && m.status == 1) {
      runCommands(m);
      return;
    }
    requested = m.breakRequest & 1;
    pollInline(m);
  }
  if (!requested && (m.breakRequest & 1)) enterBreak(m);
  m.skip = 0;
}

// The loop of one level; returns when its text is exhausted or a QUIT ends it.
[[gnu::always_inline]] inline void levelLoop(Machine& m, Start start, PlacedAt at) {
  if (start == Start::kBreakAfterCommand || start == Start::kBreakAtLineEnd) {
    resumeAtBreakKey(m, start == Start::kBreakAtLineEnd);
    if (m.unwind) {
      m.unwind = 0;
      return;
    }
  }
  if (start == Start::kAtText) {
    if (m.lineHook) m.lineHook(m, m.lineHookData);
    runCommands(m);
    if (m.unwind) {
      m.unwind = 0;
      return;
    }
  }
  for (;;) {
    if (m.reference) [[unlikely]] {
      forgetRemembered(m);
      if (start == Start::kPlacedAt) start = Start::kPlaced;
    }
    if (m.gf.unsaved) globalsTick(m);  // a line end: the trees are whole
    // A called level runs routine lines outside any XECUTE; once start-up
    // has run, its fetch is the routine-line step.
    bool decodable = false;  // the line a remembered DO placed, its start given
    if (start == Start::kPlacedAt) {
      if (m.startupFlag == 1 || !enterPlacedLineAt(m, at.tp, at.labelLen)) {
        fetchLine(m);
      } else {
        decodable = true;
      }
    } else if (start != Start::kPlaced || m.startupFlag == 1 || !enterPlacedLine(m)) {
      fetchLine(m);
    }
    start = Start::kFetch;
    if (m.breakRequest) m.breakRequest = 1;
    m.startupFlag |= 2;
    if (m.status == 4) {
      m.status = 3;
      if (m.xDepth) {
        popXecuteFrame(m);
        return;
      }
      if (m.doDepth) {
        popDoFrame(m);
        return;
      }
      m.context = kCtxDirect;
      continue;
    }
    m.skip = 0;
    m.forScope = 0;
    m.indKind = 0;
    if (m.lineHook) m.lineHook(m, m.lineHookData);
    if (!decodable || !runDecodedCalledLine(m)) {
      if (m.context != kCtxRoutine || (!runQuitLine(m) && !runDecodedLine(m))) runCommands(m);
    }
    if (m.unwind) {
      m.unwind = 0;
      return;
    }
  }
}

}  // namespace

void topLevelReset(Machine& m) {
  m.match = 0;
  m.argForm = 0;
  m.skip = 0;
  m.cc = 0;
  m.status = 0;
  m.indKind = 0;
  m.xDepth = 0;
  m.doDepth = 0;
  m.forScope = 0;
  m.context = kCtxDirect;
  m.io = 0;
  m.test = kTestUndefined;
  m.readLimit = 255;
  m.breakRequest = 0;
  m.undefinedReadsEmpty = false;
  m.setTarget = 0;
  m.lockInProgress = false;
  m.savedPosFlag = false;
  m.linePositioned = false;
  m.unwind = 0;
}

namespace {

// Runs one level from `start`; after an error the level takes, it goes on
// with the next line fetched.
[[gnu::always_inline]] inline void runLevelFrom(Machine& m, Start start, PlacedAt at = {}) {
  Nest nest(m, kLevelNest);
  LevelGuard guard(m);
  for (;;) {
    try {
      levelLoop(m, start, at);
      return;
    } catch (MError& e) {
      if (!ownsErrors(m)) throw;
      reportAndRecover(m, e.code);
    } catch (Abort&) {
      if (m.level != 1) throw;
      abortToDirect(m);
    }
    start = Start::kFetch;
  }
}

}  // namespace

void runLevel(Machine& m, bool fetchFirst) { runLevelFrom(m, fetchFirst ? Start::kFetch : Start::kAtText); }

void runCalledLevel(Machine& m) { runLevelFrom(m, Start::kPlaced); }

void runXecuteLevelAtBreakKey(Machine& m, bool atLineEnd) {
  runLevelFrom(m, atLineEnd ? Start::kBreakAtLineEnd : Start::kBreakAfterCommand);
}

void runCalledLevelAt(Machine& m, uint16_t tp, uint8_t labelLen) {
  runLevelFrom(m, Start::kPlacedAt, PlacedAt{tp, labelLen});
}

void runCommands(Machine& m) {
  for (;;) {
    if (m.cc == kClsEnd) break;
    while (m.cc == kClsSpace) advance(m);
    if (m.cc == kClsSemicolon) break;
    uint16_t mark = beginCommand(m);
    if (m.reference) [[unlikely]] forgetRemembered(m);
    try {
      Handler h = lookupCommand(m);
      h(m);
    } catch (MError& e) {
      if (!m.trapArmed || m.context == kCtxDirect) throw;
      takeTrap(m, e.code, mark);
      continue;
    }
    if (m.unwind) return;
    if (!commandFinished(m)) break;
  }
  // No command may follow on this line (the empty body of an endless FOR
  // runs none at all).
  lineFinished(m);
}

namespace {

// After a body's command ran from its forms, or the text took over inside
// it: the rest as runCommands has it after a command.  True when the next
// command of the line comes (the body may go on from its forms when b is
// still readied).
inline bool afterBodyCommand(Machine& m, engine::DecodedBody& b) {
  bool broke = false;
  bool next = commandFinished(m, &broke);
  if (broke) b.count = 0;
  return next;
}

}  // namespace

namespace {

// runDecodedBody, written once for the FOR's body, for a FOR body that is
// one SET without a condition (kOneSet) and for a routine line.
template <bool kLine, bool kOneSet = false>
[[gnu::always_inline]] inline bool runBody(Machine& m, engine::DecodedBody& b) {
  // Only the usual state of a body's start: no skip mode past a false
  // postconditional, no argument indirection to end.
  if ((m.skip & ~1) != 0 || m.indKind == 2) return false;
  bool whole = true;  // every command ran from its forms
  const int commands = kOneSet ? 1 : b.commands;
  for (int c = 0; c < commands; ++c) {
    // What runCommands and the command word leave before a command.
    uint16_t mark = beginCommand(m);
    m.lockInProgress = false;
    const engine::BodyCommand& cmd = b.cmd[c];
    try {
      int k = kOneSet ? engine::runBodySet(m, b, c)
              : kLine ? engine::runLineCommand(m, b, c)
                      : engine::runBodyCommand(m, b, c);
      if (k != engine::kCommandRan) [[unlikely]] {
        b.count = 0;
        if (k == engine::kCommandText) {
          // Nothing of the command has run: the text runs the rest of the
          // line from its letter.
          m.tp = cmd.start;
          rescan(m);
          runCommands(m);
          return true;
        }
        whole = false;
        if (k >= 0) {
          // The text interpreter takes over at that argument, after the
          // comma before it as argSeparator leaves it.
          m.tp = b.at[k];
          rescan(m);
          if (k > cmd.first) m.match = 0;
          setRemainingArguments(m);
        }
        // (kCommandLeft: other text ran inside it, a break prompt or a
        // DO's level that changed what the body was readied with; the
        // text runs the rest of the line.)
      }
    } catch (MError& e) {
      b.count = 0;
      trapInLine(m, e, mark);
      return true;
    }
    if (m.unwind) return true;
    if (!afterBodyCommand(m, b)) break;
    if (b.count == 0 || c + 1 == commands) {
      // After a fallback or a break prompt, or past the last command: the
      // text runs the rest of the line.
      runCommands(m);
      return true;
    }
  }
  if (whole) {
    if (kLine) {
      engine::noteDecodedLine(m);
    } else {
      engine::noteDecodedBody(m);
    }
  }
  // The line end as runCommands has it.
  bool broke = false;
  lineFinished(m, &broke);
  if (broke) b.count = 0;
  return true;
}

}  // namespace

bool runDecodedBody(Machine& m, engine::DecodedBody& b) { return runBody<false>(m, b); }

bool runDecodedSetBody(Machine& m, engine::DecodedBody& b) { return runBody<false, true>(m, b); }

namespace {

// (A routine line's body runs from its own copy of runBody, so that the
// FOR's stays where it is inlined.)
bool runDecodedLine(Machine& m) {
  engine::DecodedBody* b = engine::lineBody(m, m.tp);
  return b && runBody<true>(m, *b);
}

}  // namespace

void pollBetweenCommands(Machine& m) { pollInline(m); }

}  // namespace tessera
