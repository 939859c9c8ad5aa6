// Taking READ's input from the console, the serial line and file devices.
#include "devices/read_input.h"

#include "base/errors.h"
#include "base/partition.h"
#include "devices/console.h"
#include "devices/file_services.h"
#include "devices/input.h"
#include "devices/output.h"
#include "devices/serial.h"
#include "host/host.h"

namespace tessera {

namespace {

constexpr uint8_t kCr = 13, kLf = 10;
constexpr uint8_t kConsole = 0, kSerial = 5;

// Puts the READ length limit and the timed-read flag back when the read
// ends, however it ends.
struct ReadState {
  Machine& m;
  ~ReadState() {
    m.readLimit = 255;
    m.timedRead = false;
  }
};

// Starts the timer of a timed read.
void startTimer(Machine& m, int32_t seconds) {
  m.timedRead = true;
  m.timedDeadlineMs = m.host->monotonicMs() + static_cast<int64_t>(seconds) * 1000;
}

// Characters through the input entry until CR (not kept), the limit, or a
// Ctrl-Z (kept only as the whole value).  *atEnd tells that a Ctrl-Z ended it.
uint8_t takeLine(Machine& m, uint8_t limit, uint8_t* out, bool* atEnd) {
  uint8_t n = 0;
  *atEnd = false;
  for (;;) {
    uint8_t c = inputChar(m);
    if (c == kCr) break;
    if (c == kCtrlZ) {
      if (n == 0) out[n++] = c;
      *atEnd = true;
      break;
    }
    out[n++] = c;
    if (n >= limit) break;
  }
  return n;
}

// Consumes the rest of a file line through its LF; a Ctrl-Z stops it.
void skipRestOfLine(Machine& m) {
  for (;;) {
    uint8_t c = inputChar(m);
    if (c == kLf || c == kCtrlZ) return;
  }
}

// The rest of a serial line that stopped at the limit, up to its LF, as it
// arrives (within the read's time, if it was timed; the value being
// complete, running out then does not clear $TEST).
void discardSerialLine(Machine& m, bool timed, int64_t deadline) {
  uint8_t test = m.test;
  m.timedRead = timed;
  m.timedDeadlineMs = deadline;
  while (serialCharInput(m) != kLf) {
  }
  m.timedRead = false;
  m.test = test;
}

// A serial line: the characters before its CR (or its LF).  Ctrl-Z is data.
uint8_t readSerialLine(Machine& m, uint8_t limit, uint8_t* out) {
  Device& d = m.dev[kSerial];
  bool timed = m.timedRead;
  int64_t deadline = m.timedDeadlineMs;
  int got = serialLineInput(m);
  const uint8_t* buf = m.mem + d.bufStart;
  uint8_t n = 0;
  while (n < got && n < limit && buf[n] != kCr) {
    out[n] = buf[n];
    ++n;
  }
  d.bufPos = static_cast<uint16_t>(d.bufStart + got);
  d.count = static_cast<uint8_t>(got);
  if (got >= limit) discardSerialLine(m, timed, deadline);
  return n;
}

}  // namespace

uint8_t readDeviceString(Machine& m, bool timed, int32_t seconds, uint8_t limit, uint8_t* out) {
  uint8_t n = m.io;
  selectDevice(m, n);
  Device& d = m.dev[n];
  if (d.input == kInputExhausted) raise(m, kErrNoRead);
  ReadState state{m};
  m.readLimit = limit;
  uint8_t len = 0;
  bool atEnd = false;
  if (n == kConsole || n == kSerial) {
    if (timed && seconds <= 0) return 0;
    if (timed) startTimer(m, seconds);
    if (n == kSerial) {
      len = readSerialLine(m, limit, out);
    } else {
      forceRefill(m);
      len = takeLine(m, limit, out, &atEnd);
    }
  } else {
    if (!(d.flags & kDevActive)) forceRefill(m);
    len = takeLine(m, limit, out, &atEnd);
    if (!atEnd) skipRestOfLine(m);
  }
  d.flags |= kDevActive;
  return len;
}

int32_t readDeviceChar(Machine& m, bool timed, int32_t seconds) {
  if (timed && seconds <= 0) return -1;
  uint8_t n = m.io;
  selectDevice(m, n);
  Device& d = m.dev[n];
  if (d.input == kInputExhausted) raise(m, kErrNoRead);
  ReadState state{m};
  uint8_t c;
  if (n == kConsole || n == kSerial) {
    if (timed) startTimer(m, seconds);
    c = n == kConsole ? consoleKeyInput(m) : serialCharInput(m);
  } else {
    if (!(d.flags & kDevActive)) forceRefill(m);
    c = inputChar(m);
    d.flags |= kDevActive;
  }
  if (timed && m.test == kTestFalse) return -1;
  return c;
}

}  // namespace tessera
