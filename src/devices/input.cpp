// The input entry and the refill of each kind of device buffer.
#include "devices/input.h"

#include "base/partition.h"
#include "devices/console.h"
#include "devices/file_services.h"
#include "devices/serial.h"

namespace tessera {

namespace {

// Reads the next record of a file device into its buffer; output not yet
// written is written back first.
void refillFile(Machine& m, Device& d) {
  if (d.flags & kDevUnwritten) {
    deviceWriteNextRecord(m);
    // The write went past the record in the buffer: nothing to step over,
    // and the buffer now holds data read, not output.
    d.flags &= static_cast<uint8_t>(~(kDevUnwritten | kDevStepOver));
  }
  if (d.flags & kDevStepOver) {
    d.flags &= static_cast<uint8_t>(~kDevStepOver);
    ++d.record;
  }
  deviceReadNextRecord(m);
}

// True when the buffer position is not a valid place to take from.
bool usedUp(const Device& d) {
  return d.count >= d.limit || d.bufPos < d.bufStart || d.bufPos >= d.bufStart + d.limit;
}

}  // namespace

uint8_t inputChar(Machine& m) {
  uint8_t n = m.selected < 6 ? m.selected : 0;
  if (n == 1) return kCtrlZ;
  Device& d = m.dev[n];
  if (usedUp(d)) {
    if (n == 0)
      consoleLineInput(m);
    else if (n == 5)
      serialLineInput(m);
    else
      refillFile(m, d);
    d.count = 0;
    d.bufPos = d.bufStart;
  }
  uint8_t c = m.mem[d.bufPos];
  if (c != kCtrlZ) {
    ++d.bufPos;
    ++d.count;
  }
  return c;
}

void forceRefill(Machine& m) {
  Device& d = m.dev[m.selected < 6 ? m.selected : 0];
  d.count = d.limit;
}

}  // namespace tessera
