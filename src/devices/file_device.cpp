// Positioning file devices and writing out their buffers.
#include "devices/file_device.h"

#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "devices/file_services.h"

namespace tessera {

namespace {

// Count of characters before the first Ctrl-Z of the buffer, 128 when none.
int dataLength(const uint8_t* buf) {
  const void* z = std::memchr(buf, kCtrlZ, kRecordSize);
  return z ? static_cast<int>(static_cast<const uint8_t*>(z) - buf) : kRecordSize;
}

// Puts the record after the buffered one into the buffer and makes it the
// device's current record.  Past the end of the file the buffer reads as
// one Ctrl-Z: an empty record that output will append.
void loadFollowing(Machine& m, Device& d) {
  uint32_t next = d.record + 1;
  d.record = next;
  deviceReadNextRecord(m);
  d.record = next;
}

// Advances k characters from the start of the buffered record, going on
// into the following records, stopping at a Ctrl-Z; returns the position.
int advanceCharacters(Machine& m, Device& d, int k) {
  const uint8_t* buf = m.mem + d.bufStart;
  int at = 0;
  for (int i = 0; i < k; ++i) {
    if (at == kRecordSize) {
      loadFollowing(m, d);
      at = 0;
    }
    if (buf[at] == kCtrlZ) break;
    ++at;
  }
  if (at == kRecordSize) {
    loadFollowing(m, d);
    at = 0;
  }
  return at;
}

// END: the first Ctrl-Z of the last record, or the start of a new record
// after a full one.
int positionAtEnd(Machine& m, Device& d) {
  int32_t size = deviceFileSize(m);
  if (size <= 0) raise(m, kErrDeviceParam);
  deviceReadRecord(m, size - 1);
  int at = dataLength(m.mem + d.bufStart);
  if (at == kRecordSize) {
    loadFollowing(m, d);
    at = 0;
  }
  d.input = kInputExhausted;
  return at;
}

// Record r and an optional offset: inside the data the device is readable
// and CLOSE writes no end mark there; on a Ctrl-Z it is at the end.
int positionAtRecord(Machine& m, Device& d, const FilePosition& pos) {
  deviceReadRecord(m, pos.record);
  int at = 0;
  if (pos.offset >= 0 && pos.offset <= 255) at = advanceCharacters(m, d, pos.offset);
  if (m.mem[d.bufStart + at] == kCtrlZ) {
    d.input = kInputExhausted;
  } else {
    d.flags |= kDevMidData;
    d.input = kInputReadable;
  }
  return at;
}

}  // namespace

void flushFileDevice(Machine& m, uint8_t n) {
  Device& d = m.dev[n];
  if (!(d.flags & kDevUnwritten)) return;
  if (!(d.flags & kDevMidData)) {
    int at = d.bufPos - d.bufStart;
    if (at >= 0 && at < kRecordSize)
      std::memset(m.mem + d.bufStart + at, kCtrlZ, static_cast<size_t>(kRecordSize - at));
  }
  deviceWriteNextRecord(m);
  d.flags &= static_cast<uint8_t>(~kDevUnwritten);
}

void positionFileDevice(Machine& m, uint8_t n, const FilePosition& pos) {
  if (!pos.given()) return;
  Device& d = m.dev[n];
  flushFileDevice(m, n);
  d.bufPos = d.bufStart;
  d.count = 0;
  d.flags &= static_cast<uint8_t>(~(kDevMidData | kDevActive | kDevStepOver));
  int at = pos.atEnd ? positionAtEnd(m, d) : positionAtRecord(m, d, pos);
  d.bufPos = static_cast<uint16_t>(d.bufStart + at);
  d.count = static_cast<uint8_t>(at);
  d.flags |= kDevActive | kDevStepOver;
}

}  // namespace tessera
