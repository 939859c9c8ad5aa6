// Console output: the keyboard poll before every character, the Ctrl-S
// pause, printer echo, and the small fixed outputs built on it.
#include "devices/console.h"

#include "base/errors.h"
#include "base/partition.h"
#include "globals/globals.h"
#include "host/host.h"

namespace tessera {

namespace {
constexpr int kCtrlC = 3, kCtrlP = 16, kCtrlS = 19;
}  // namespace

int pollKeyRaw(Machine& m) {
  Host& h = *m.host;
  // An end request is tested before the keyboard is polled, so a signal ends the run even when no
  // key is waiting.
  if (h.endAsked()) throw Exit{0};
  int k = h.pollKey();
  return k < 0 ? -1 : k;
}

bool handlePauseEchoKey(Machine& m, int key) {
  if (key == kCtrlS) {
    // This only sets the flag; the wait itself happens in the next consoleOut.
    m.pause = true;
    return true;
  }
  if (key == kCtrlP) {
    m.printerEcho = !m.printerEcho;
    return true;
  }
  return false;
}

int waitKeyOrExit(Machine& m, int64_t timeoutMs) {
  Host& h = *m.host;
  if (h.endAsked()) throw Exit{0};
  // A wait with changes unwritten makes the file whole once it lasts.
  int k = m.gf.unsaved && !h.keyBuffered() ? globalsWaitKey(m, timeoutMs) : h.waitKey(timeoutMs);
  // The end of input is tested before negative results become -1, so it is not taken for a
  // timeout. The end request is tested again because it may arrive during the wait.
  if (k == kKeyEof || h.endAsked()) throw Exit{0};
  return k < 0 ? -1 : k;
}

void consoleOut(Machine& m, uint8_t c) {
  int k = pollKeyRaw(m);
  if (k >= 0) handlePauseEchoKey(m, k);
  if (m.pause) {
    // The key that ends the pause is used up: even Ctrl-S or Ctrl-P does nothing more here. The
    // flag is cleared before Abort can be thrown, so output after the abort does not start paused.
    k = waitKeyOrExit(m, -1);
    m.pause = false;
    if (k == kCtrlC && m.breakEnable) throw Abort{};
  }
  m.host->consoleWrite(c);
  if (m.printerEcho) m.host->printerWrite(c);
}

void consoleEcho(Machine& m, uint8_t c) {
  m.host->consoleWrite(c);
  if (m.printerEcho) m.host->printerWrite(c);
}

void consoleNewLine(Machine& m) {
  consoleOut(m, 13);
  consoleOut(m, 10);
}

void consoleText(Machine& m, const uint8_t* s, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) consoleOut(m, s[i]);
}

void consoleCString(Machine& m, const char* s) {
  while (*s) consoleOut(m, static_cast<uint8_t>(*s++));
}

void consoleCounted(Machine& m, uint16_t off) {
  uint8_t n = m.mem[off];
  // The 16-bit counter lets a count of 255 end the loop, and the cast wraps the address: with off
  // 0xFFFF the first character comes from offset 0.
  for (uint16_t i = 1; i <= n; ++i) consoleOut(m, m.mem[static_cast<uint16_t>(off + i)]);
}

void consoleErase(Machine& m) {
  consoleEcho(m, 8);
  consoleEcho(m, ' ');
  consoleEcho(m, 8);
}

void consoleClear(Machine& m) {
  Host& h = *m.host;
  const uint8_t* cfg = m.cfg();
  int n = cfg[kCfgClearLen];
  // The length byte is limited before it is used as an index, which keeps the loop within
  // kCfgClearMax bytes.
  if (n > kCfgClearMax) n = kCfgClearMax;
  for (int i = 0; i < n; ++i) h.consoleWrite(cfg[kCfgClearSeq + i]);
  h.consoleWrite(27);
  h.consoleWrite('[');
  h.consoleWrite('H');
}

}  // namespace tessera
