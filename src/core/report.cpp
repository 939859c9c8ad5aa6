// Error reports, the error trap, abort, and breaks.
#include "core/report.h"

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/for_control.h"
#include "core/frames.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "devices/console.h"
#include "devices/output.h"
#include "host/host.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Takes the digits off lowest first into buf and then writes them back to front; a 32-bit value
// has at most ten, so buf cannot overflow.
void writeDecimal(Machine& m, int32_t v) {
  char buf[12];
  int n = 0;
  // Negating in 64 bits keeps the lowest int32_t correct: -2147483648 becomes 2147483648, which
  // has no 32-bit signed form.
  uint32_t u = v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
  // The body runs at least once, so zero is written as "0".
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) consoleOut(m, '-');
  while (n) consoleOut(m, static_cast<uint8_t>(buf[--n]));
}

// Writes the message for `code` from ERRORS.DAT, or "ERR: " and two digits.
void writeMessage(Machine& m, int code) {
  Host& h = *m.host;
  int fh = h.fileOpen(m.errorDrive, "ERRORS.DAT");
  int64_t got = -1;
  if (fh >= 0) {
    // Each 128-byte record holds four 32-byte messages. Code 39 is in record 9 (byte 1152), slot
    // 3, at offset 96 in the record buffer, whose old contents are overwritten.
    got = h.fileRead(fh, static_cast<uint64_t>(code / 4) * 128, m.mem + kRecordBuffer, 128);
    h.fileClose(fh);
  }
  int slot = (code % 4) * 32;
  // Without the file, got stays -1, and a short read may end before the slot; both give the
  // numeric form, so code 5 shows as "ERR: 05".
  if (got < slot + 1) {
    consoleCString(m, "ERR: ");
    consoleOut(m, static_cast<uint8_t>('0' + code / 10 % 10));
    consoleOut(m, static_cast<uint8_t>('0' + code % 10));
    return;
  }
  // A short last record gives a shorter message; a carriage return ends the text before the slot
  // is full.
  int avail = static_cast<int>(got) - slot;
  if (avail > 32) avail = 32;
  for (int i = 0; i < avail; ++i) {
    uint8_t c = m.mem[kRecordBuffer + slot + i];
    if (c == 13) break;
    consoleOut(m, c);
  }
}

// Counted string of the current routine's name.
const uint8_t* routineName(Machine& m) { return m.mem + m.rt.current; }

// Builds the $ZERROR value of a trapped error into `out` (at most 30 chars).
int buildErrorText(Machine& m, int code, char* out) {
  int n = 0;
  // Characters past the thirtieth are dropped here, so no caller of put checks the room, and the
  // result fits takeTrap's 32-byte buffer and the one-byte count.
  auto put = [&](char c) {
    if (n < 30) out[n++] = c;
  };
  auto putNum = [&](int64_t v) {
    char buf[24];
    int k = 0;
    if (v < 0) {
      put('-');
      v = -v;
    }
    do {
      buf[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k) put(buf[--k]);
  };
  // Code 5 at label AB, offset 2, routine XY, four bytes into the line gives "5;AB+2^XY;4". A zero
  // offset is left out.
  putNum(code);
  put(';');
  for (int i = 0; i < m.curLabel[0] && i < 8; ++i) put(static_cast<char>(m.curLabel[1 + i]));
  if (m.lineOffset != 0) {
    put('+');
    putNum(m.lineOffset);
  }
  put('^');
  const uint8_t* name = routineName(m);
  for (int i = 0; i < name[0] && i < 8; ++i) put(static_cast<char>(name[1 + i]));
  put(';');
  putNum(static_cast<int>(m.tp) - static_cast<int>(m.curLine));
  return n;
}

// Restores the text and context saved by the innermost XECUTE or indirection
// frame, for the report; false when there is none to restore.
bool popFrameForReport(Machine& m) {
  if (m.frameCount == 0) return false;
  uint8_t kind = m.frameKind[m.frameCount - 1];
  // Drops what the failing code left above the frame, so that the frame is on top of the value
  // stack when it is popped.
  m.vsp = m.frameTop[m.frameCount - 1];
  try {
    if (kind == kFrameXecute) {
      popXecuteFrame(m);
      consoleCString(m, "Xecute");
    } else {
      popIndirection(m);
      consoleCString(m, "Indirection");
    }
  } catch (MError&) {
    // An error during the pop must not start another report; false makes reportError stop
    // unwinding.
    return false;
  }
  return true;
}

}  // namespace

// Routine lines begin with a count byte, so their text starts one byte later; other lines run up
// to a carriage return or line feed.
void writeLineWithCaret(Machine& m, uint16_t line, uint16_t pos, bool routineLine) {
  uint16_t first = routineLine ? static_cast<uint16_t>(line + 1) : line;
  int c = static_cast<int>(pos) - static_cast<int>(first);
  // A position before the text or more than 255 past it does not belong to this line, so nothing
  // is written.
  if (c < 0 || c > 255) return;
  int len;
  if (routineLine) {
    len = m.mem[line];
  } else {
    len = 0;
    while (len < 255) {
      uint8_t ch = m.mem[static_cast<uint16_t>(first + len)];
      ++len;
      if (ch == 13 || ch == 10) break;
    }
  }
  int start = 0, caret = c, shown = len;
  // Only 70 characters are shown, with the caret in column 35 where both ends allow it. For length
  // 100, caret 50 gives start 15 and caret 35; caret 90 gives start 30 and caret 60; caret 20
  // keeps start 0.
  if (len > 70) {
    if (caret > len) caret = len;
    shown = 70;
    if (caret < 36) {
      start = 0;
    } else if (len - caret >= 36) {
      start = caret - 35;
      caret = 35;
    } else {
      start = len - 70;
      caret = caret - (len - 70);
    }
  }
  consoleNewLine(m);
  for (int i = 0; i < shown; ++i) {
    uint8_t ch = m.mem[static_cast<uint16_t>(first + start + i)];
    // A TAB takes one column here, as otherwise the caret below would not line up.
    consoleOut(m, ch == 9 ? ' ' : ch);
  }
  consoleNewLine(m);
  for (int i = 0; i < caret; ++i) consoleOut(m, ' ');
  consoleOut(m, '*');
  consoleNewLine(m);
}

void writeLocation(Machine& m) {
  consoleText(m, m.curLabel + 1, m.curLabel[0]);
  if (m.lineOffset != 0) {
    consoleOut(m, '+');
    writeDecimal(m, m.lineOffset);
  }
  consoleOut(m, '^');
  const uint8_t* name = routineName(m);
  consoleText(m, name + 1, name[0] > 8 ? 8 : name[0]);
  consoleNewLine(m);
}

// Works outward: the failing line and message first, then each surrounding text as its frame is
// popped. The pops are not undone, and the location is written only if they end in routine
// context.
void reportError(Machine& m, int code) {
  consoleNewLine(m);
  writeLineWithCaret(m, m.curLine, m.tp, m.context == kCtxRoutine);
  writeMessage(m, code);
  consoleNewLine(m);
  consoleNewLine(m);
  while (m.context == kCtxXecute || m.context == kCtxIndirect) {
    if (!popFrameForReport(m)) break;
    writeLineWithCaret(m, m.curLine, m.tp, m.context == kCtxRoutine);
  }
  if (m.context == kCtxRoutine) writeLocation(m);
}

[[gnu::noinline, gnu::cold]] void takeTrap(Machine& m, int code, uint16_t mark) {
  uint8_t* zerr = m.mem + kZErrorBuf;
  // The old $ZERROR value is copied out before buildErrorText's result overwrites the same buffer.
  uint8_t len = zerr[0] > 30 ? 30 : zerr[0];
  uint8_t* line = m.mem + kConsoleLine;
  line[0] = 'G';
  line[1] = ' ';
  std::memcpy(line + 2, zerr + 1, len);
  line[2 + len] = 13;
  // The count covers "G " and the reference but not the carriage return: "^ERR" gives 6.
  m.mem[kConsoleLine - 1] = static_cast<uint8_t>(len + 2);
  char text[32];
  // Must come before the frames are dropped and the line is switched, because the text is built
  // from the failing tp and curLine.
  int n = buildErrorText(m, code, text);
  zerr[0] = static_cast<uint8_t>(n);
  std::memcpy(zerr + 1, text, static_cast<size_t>(n));
  // Frames opened by the failing command go with the value stack.
  while (m.frameCount && m.frameTop[m.frameCount - 1] > mark) {
    uint16_t top = m.frameTop[m.frameCount - 1];
    // An indirection frame keeps the surrounding context in the byte below its top; it decides the
    // form of curLine below.
    if (m.frameKind[m.frameCount - 1] == kFrameIndirect) m.context = m.mem[static_cast<uint16_t>(top - 1)];
    --m.frameCount;
  }
  m.vsp = mark;
  m.trapArmed = false;
  // In routine context curLine points at the count byte, otherwise at the first character; tp is
  // the same for both.
  m.curLine = m.context == kCtxRoutine ? static_cast<uint16_t>(kConsoleLine - 1) : kConsoleLine;
  m.tp = kConsoleLine;
  m.skip = 0;
  m.indKind = 0;
  m.timedRead = false;
  m.savedPosFlag = false;
  rescan(m);
}

// Drops all frames at once without popping them, so the stack pointer and frame count are reset
// together. runInterpreter sets m.level to 0 before calling this.
void abortToDirect(Machine& m) {
  m.breakDepth = 0;
  m.breakRequest = 0;
  consoleNewLine(m);
  m.io = 0;
  selectDevice(m, 0);
  m.timedRead = false;
  m.vsp = kStackArea;
  m.frameCount = 0;
  m.lineCopy = 0;
  topLevelReset(m);
}

void enterBreak(Machine& m) {
  if (m.context == kCtxDirect) {
    m.breakRequest = 0;
    return;
  }
  // Checked before anything is pushed, so a refused break leaves the stack and counters as they
  // were.
  if (m.breakDepth >= Machine::kMaxBreaks) raise(m, kErrStack);
  KeepForSlots keep(m);
  // The frame is pushed before the fields below are cleared for the prompt; cmdZGo pops it to
  // resume.
  pushBreakFrame(m);
  uint16_t savedLineCopy = m.lineCopy;
  uint8_t savedSkip = m.skip;
  m.indKind = 0;
  m.xDepth = 0;
  m.forScope = 0;
  m.doDepth = 0;
  m.io = 0;
  m.breakLevel[m.breakDepth] = static_cast<uint16_t>(m.level + 1);
  // cmdZGo sets the value stack back to this mark before popping the frame.
  m.breakFrame[m.breakDepth] = m.vsp;
  ++m.breakDepth;
  m.status = 7;
  writeLineWithCaret(m, m.curLine, m.tp, m.context == kCtxRoutine);
  if (m.context == kCtxRoutine) writeLocation(m);
  // Changed only after the line and location are written, since both depend on the suspended
  // context.
  m.context = kCtxDirect;
  m.breakRequest = 0;
  selectDevice(m, 0);
  // The break prompt runs as a nested level; ZGO ends it and the suspended
  // command loop goes on from the restored text pointer.
  runLevel(m, true);
  m.lineCopy = savedLineCopy;
  m.skip = savedSkip;
}

void breakFromKeyboard(Machine& m) {
  consoleNewLine(m);
  consoleCString(m, "B R E A K  ---  ");
  consoleNewLine(m);
  // Only requests the break; enterBreak does the work later.
  m.breakRequest = 1;
}

}  // namespace tessera
