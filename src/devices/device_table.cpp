// The device table's start-up contents and the selection of an entry.
#include "base/partition.h"
#include "devices/output.h"

namespace tessera {

namespace {

// Puts entry n into its start-up state with the given buffer.
void initEntry(Device& d, uint8_t flags, uint8_t input, uint8_t limit, uint16_t buf) {
  d = Device{};
  d.flags = flags;
  d.input = input;
  d.limit = limit;
  d.bufStart = buf;
  d.bufPos = buf;
  d.count = limit;  // used up: the first read refills
}

}  // namespace

void devicesInit(Machine& m) {
  initEntry(m.dev[0], kDevOpen, kInputReadable, 255, kConsoleLine);
  initEntry(m.dev[1], 0, kInputExhausted, 132, kPrinterBuf);
  for (int d = 2; d <= 4; ++d)
    initEntry(m.dev[d], 0, kInputReadable, 128, static_cast<uint16_t>(kFileDeviceBuf + 128 * (d - 2)));
  initEntry(m.dev[5], 0, kInputReadable, 255, kSerialBuf);
  m.io = 0;
  m.selected = 0;
  m.echoMask = 0xFF;
  m.printerEcho = false;
  m.pause = false;
  m.readLimit = 255;
  m.timedRead = false;
}

void selectDevice(Machine& m, uint8_t n) { m.selected = n < 6 ? n : 0; }

}  // namespace tessera
