// Console key input: one key without echo, ending a timed read when its
// deadline passes, and the Ctrl-G terminal pass-through to the serial line.
#include "base/partition.h"
#include "devices/console.h"
#include "host/host.h"

namespace tessera {

namespace {

constexpr int kCtrlG = 7;
constexpr int64_t kPassPollMs = 10;  // how often pass-through looks at the serial line

// Console keys go to the serial line and its characters to the screen
// until Ctrl-G is typed again.
void terminalPassThrough(Machine& m) {
  Host& h = *m.host;
  h.serialWrite(0);
  for (;;) {
    int k = waitKeyOrExit(m, kPassPollMs);
    if (k == kCtrlG) return;
    if (k >= 0) h.serialWrite(static_cast<uint8_t>(k));
    while (h.serialReady()) {
      int c = h.serialRead();
      if (c > 0) h.consoleWrite(static_cast<uint8_t>(c & 0x7F));
    }
  }
}

}  // namespace

uint8_t consoleKeyInput(Machine& m) {
  Host& h = *m.host;
  for (;;) {
    int64_t wait = -1;
    if (m.timedRead) {
      wait = m.timedDeadlineMs - h.monotonicMs();
      if (wait <= 0) {
        m.test = kTestFalse;
        return 13;
      }
    }
    int k = waitKeyOrExit(m, wait);
    if (k < 0) continue;
    if (k != kCtrlG) return static_cast<uint8_t>(k);
    int64_t start = h.monotonicMs();
    terminalPassThrough(m);
    m.timedDeadlineMs += h.monotonicMs() - start;  // the time there does not count
  }
}

}  // namespace tessera
