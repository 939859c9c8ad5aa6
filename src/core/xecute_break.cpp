// XECUTE, HALT, HANG, BREAK and ZGO.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/for_control.h"
#include "core/frames.h"
#include "core/handlers.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "devices/console.h"
#include "devices/output.h"
#include "engine/decoded.h"
#include "globals/globals.h"
#include "host/host.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Never returns. Unsaved routine changes raise an error before anything is closed. Inside a DO or
// XECUTE, Abort takes runInterpreter back to direct mode; otherwise Exit ends the program with
// status 0.
void halt(Machine& m) {
  if (m.routineModified) raise(m, kErrUnsaved);
  globalsClose(m);
  if (m.doDepth > 0 || m.xDepth > 0) throw Abort{};
  throw Exit{0};
}

// The argument is evaluated even when skipping, so that the text pointer moves past it. Zero and
// negative times do not wait.
void hangArgument(Machine& m) {
  int32_t seconds = evalIntValue(m);
  if (m.skip || seconds <= 0) return;
  outputFlush(m);
  globalsCheckpoint(m);
  m.timedRead = true;
  // Widened first, since more than 2147483 seconds would overflow 32 bits as milliseconds.
  m.host->sleepMs(static_cast<int64_t>(seconds) * 1000);
  m.timedRead = false;
  if (m.host->endAsked()) throw Exit{0};
}

void hangArguments(Machine& m) {
  if (m.argForm != kArgsSkipIndirect) hangArgument(m);
  while (!argSeparator(m)) hangArgument(m);
}

// One BREAK argument, or the argumentless BREAK (value absent).
void breakWith(Machine& m, bool hasValue) {
  if (hasValue) {
    uint8_t len = topLen(m);
    // Two bytes follow the text on the value stack: with the stack pointer at 103 and length 1,
    // the text is at 100.
    uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
    uint8_t c = m.mem[start];
    // A lone "0" or "1" only switches breakEnable, in direct mode too, because this test comes
    // first.
    if (len == 1 && (c == '0' || c == '1')) {
      m.breakEnable = c == '1';
      m.vsp = start;
      return;
    }
  }
  if (m.context == kCtxDirect) {
    if (hasValue) dropValue(m);
    return;
  }
  consoleNewLine(m);
  consoleCString(m, "B R E A K  ---  ");
  if (hasValue) {
    uint8_t len = topLen(m);
    uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
    consoleText(m, m.mem + start, len);
    m.dev[0].x += len;
    m.vsp = start;
  }
  consoleNewLine(m);
  // Or-ed in, so other request bits already set are kept.
  m.breakRequest |= 1;
}

void xecuteArgument(Machine& m) {
  if (engine::runDecodedXecute(m)) return;
  evalString(m);
  // The condition follows the text in the source, so the text is already on the stack and must be
  // dropped when the condition is false.
  bool run = argumentCondition(m);
  if (m.skip) return;
  if (!run) {
    dropValue(m);
    return;
  }
  if (topLen(m) == 255) [[unlikely]] {
    // Too long to run: the error is the XECUTE text's.
    ++m.xDepth;
    raise(m, kErrTooLong);
  }
  KeepForSlots keep(m);
  pushXecuteFrame(m);
  // The text runs to its end as a nested level before the next argument is evaluated.
  runLevel(m, false);
}

// The separator after an argument, the arguments after it, the end.
inline void xecuteRest(Machine& m) {
  while (!argSeparator(m)) xecuteArgument(m);
  commandDone(m);
}

}  // namespace

void cmdXecute(Machine& m) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) xecuteArgument(m);
  xecuteRest(m);
}

// Starts at the separator, for a caller whose current argument is already done.
void xecuteRemainingArguments(Machine& m) { xecuteRest(m); }

void cmdHalt(Machine& m) {
  requireNoArgs(m);
  if (!m.skip) halt(m);
  commandDone(m);
}

void cmdHang(Machine& m) {
  requireArgs(m);
  hangArguments(m);
  commandDone(m);
}

// The single letter H serves two commands: without arguments it halts, with arguments it hangs.
void cmdH(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) halt(m);
  } else {
    hangArguments(m);
  }
  commandDone(m);
}

void cmdBreak(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) breakWith(m, false);
    commandDone(m);
    return;
  }
  auto one = [&] {
    evalString(m);
    if (!m.skip) breakWith(m, true);
  };
  if (m.argForm != kArgsSkipIndirect) one();
  while (!argSeparator(m)) one();
  commandDone(m);
}

void cmdZGo(Machine& m) {
  openArgs(m);
  if (m.argForm == kArgsPresent) {
    int32_t v = evalIntValue(m);
    if (!m.skip && m.context == kCtxDirect) {
      if (v > 2) raise(m, kErrArgument);
      // 1 sets bit value 4; 2 and anything below 1 set bit value 2.
      m.breakRequest |= v == 1 ? 4 : 2;
    }
    argSeparator(m);
  }
  if (!m.skip && m.context == kCtxDirect && m.breakDepth > 0) {
    // The stack must be back at enterBreak's mark before the pop; only then is m.io the suspended
    // device.
    m.vsp = m.breakFrame[m.breakDepth - 1];
    popBreakFrame(m);
    selectDevice(m, m.io);
    rescan(m);
    --m.breakDepth;
    // Relies on the rescan above: cc now describes the suspended position, and status 2 is used
    // when that is the end of the line.
    m.status = m.cc == kClsEnd ? 2 : 0;
    // Ends the prompt's level, so that runLevel returns into enterBreak.
    m.unwind = 1;
  }
  commandDone(m);
}

}  // namespace tessera
