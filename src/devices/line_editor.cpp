// Console line input: the line editor of direct mode and of READ.  The echo
// does not poll the keyboard: keys typed ahead (a pasted line) all reach
// the line.
#include "base/errors.h"
#include "base/partition.h"
#include "devices/console.h"

namespace tessera {

namespace {
constexpr uint8_t kCtrlA = 1, kCtrlC = 3, kBs = 8, kTab = 9, kCr = 13, kCtrlP = 16, kCtrlX = 24,
                  kDel = 127;
constexpr int kMaxLine = 255;
}  // namespace

int consoleLineInput(Machine& m) {
  uint8_t mask = m.echoMask;
  int c = 0;
  for (;;) {
    uint8_t k = consoleKeyInput(m);
    m.mem[kConsoleLine + c] = k;
    if (k == kCr) break;
    if (k == kBs || k == kDel) {
      if (c > 0) {
        if (mask) consoleErase(m);
        --c;
      }
    } else if (k == kCtrlX) {
      if (mask)
        for (int i = 0; i < c; ++i) consoleErase(m);
      c = 0;
    } else if (k == kCtrlA) {
      mask = 0;
    } else if (k == kCtrlP) {
      m.printerEcho = !m.printerEcho;
    } else if (k == kCtrlC) {
      if (m.breakEnable) throw Abort{};
    } else if (k >= 32 || k == kTab) {
      uint8_t echo = static_cast<uint8_t>((k == kTab ? ' ' : k) & mask);
      if (echo) consoleEcho(m, echo);
      if (++c >= kMaxLine || c >= m.readLimit) break;
    }
  }
  m.timedRead = false;
  return c;
}

}  // namespace tessera
