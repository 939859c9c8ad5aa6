// The serial line primitives on the host's serial port.
#include "devices/serial.h"

#include "base/errors.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "host/host.h"

namespace tessera {

namespace {

constexpr int64_t kSerialPollMs = 2;  // pause between looks at an idle line
constexpr int kMaxLine = 255;

// The next serial character; -1 when a timed read ran out ($TEST := 0).
int serialWait(Machine& m) {
  Host& h = *m.host;
  for (;;) {
    if (h.serialReady()) {
      int c = h.serialRead();
      if (c >= 0) return c;
    }
    if (h.endAsked()) throw Exit{0};
    pollBetweenCommands(m);
    if (m.timedRead && h.monotonicMs() >= m.timedDeadlineMs) {
      m.test = kTestFalse;
      return -1;
    }
    h.sleepMs(kSerialPollMs);
  }
}

}  // namespace

uint8_t serialCharInput(Machine& m) {
  int c = serialWait(m);
  return c < 0 ? 10 : static_cast<uint8_t>(c);
}

int serialLineInput(Machine& m) {
  uint8_t* buf = m.mem + kSerialBuf;
  int c = 0;
  for (;;) {
    int ch = serialWait(m);
    if (ch < 0) {  // timed out: the line reads as ended
      buf[c] = 13;
      buf[c + 1] = 10;
      break;
    }
    buf[c] = static_cast<uint8_t>(ch);
    if (ch == 10) break;
    if (++c >= kMaxLine || c >= m.readLimit) break;
  }
  m.timedRead = false;
  return c;
}

bool serialStatus(Machine& m) { return m.host->serialReady(); }

}  // namespace tessera
