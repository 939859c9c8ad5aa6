// The output entry: one character to the current device.
#include "devices/output.h"

#include "base/partition.h"
#include "devices/console.h"
#include "devices/file_services.h"
#include "host/host.h"

namespace tessera {

namespace {

// A file device collects characters in its buffer and writes a record
// each time 128 have been put.
void fileOut(Machine& m, uint8_t n, uint8_t c) {
  Device& d = m.dev[n];
  if (!(d.flags & kDevActive) || d.count >= d.limit || d.bufPos != d.bufStart + d.count) {
    if (!(d.flags & kDevActive)) d.count = 0;
    if (d.count >= d.limit) d.count = 0;
    d.bufPos = static_cast<uint16_t>(d.bufStart + d.count);
  }
  d.flags |= kDevUnwritten;
  m.mem[d.bufPos] = c;
  ++d.count;
  ++d.bufPos;
  if (d.count >= d.limit) {
    uint8_t saved = m.selected;
    m.selected = n;
    deviceWriteNextRecord(m);
    m.selected = saved;
    d.flags &= static_cast<uint8_t>(~kDevStepOver);  // the write went past the buffered record
    d.count = 0;
    d.bufPos = d.bufStart;
  }
  d.flags |= kDevActive;
}

}  // namespace

void outputChar(Machine& m, uint8_t c) {
  switch (m.io) {
    case 1:
      m.host->printerWrite(c);
      break;
    case 2:
    case 3:
    case 4:
      fileOut(m, m.io, c);
      break;
    case 5:
      m.host->serialWrite(c);
      break;
    default:
      consoleOut(m, c);
      break;
  }
}

void outputFlush(Machine& m) { m.host->consoleFlush(); }

}  // namespace tessera
