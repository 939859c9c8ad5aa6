// Record transfers: sequential and numbered 128-byte records, the global
// file's 768-byte blocks.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "devices/file_services.h"
#include "host/host.h"

namespace tessera {

namespace {

// Count of bytes before the first Ctrl-Z of a record.
int dataLength(const uint8_t* buf) {
  const void* z = std::memchr(buf, kCtrlZ, kRecordSize);
  return z ? static_cast<int>(static_cast<const uint8_t*>(z) - buf) : kRecordSize;
}

uint64_t recordOffset(uint32_t record) { return static_cast<uint64_t>(record) * kRecordSize; }

}  // namespace

int readNextRecord(Machine& m, int handle, uint32_t& record, uint8_t* buf) {
  int64_t got = m.host->fileRead(handle, recordOffset(record), buf, kRecordSize);
  if (got < 0) raise(m, kErrDisk);
  if (got == 0) {
    buf[0] = kCtrlZ;
    return 0;
  }
  // A short last record ends where its data ends.
  if (got < kRecordSize) std::memset(buf + got, kCtrlZ, static_cast<size_t>(kRecordSize - got));
  ++record;
  return dataLength(buf);
}

void writeNextRecord(Machine& m, int handle, uint32_t& record, const uint8_t* buf) {
  if (!m.host->fileWrite(handle, recordOffset(record), buf, kRecordSize)) raise(m, kErrDisk);
  ++record;
}

void readRecordAt(Machine& m, int handle, int32_t n, uint32_t& record, uint8_t* buf) {
  if (n < 0 || n > 65535) raise(m, kErrDeviceParam);
  int64_t got = m.host->fileRead(handle, recordOffset(static_cast<uint32_t>(n)), buf, kRecordSize);
  if (got <= 0) raise(m, kErrDeviceParam);
  if (got < kRecordSize) std::memset(buf + got, kCtrlZ, static_cast<size_t>(kRecordSize - got));
  record = static_cast<uint32_t>(n);
}

int32_t fileRecords(Machine& m, int handle) {
  int64_t size = m.host->fileSize(handle);
  if (size <= 0) return 0;
  int64_t records = (size + kRecordSize - 1) / kRecordSize;
  return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

void readGlobalBlock(Machine& m, uint16_t b, uint8_t* buf) {
  uint64_t off = static_cast<uint64_t>(b) * kGlobalBlockSize;
  int64_t got = m.host->fileRead(m.gf.handle, off, buf, kGlobalBlockSize);
  // Each of the six records must be there; a short last record is padded.
  if (got <= 5 * kRecordSize) raise(m, kErrDisk);
  if (got < kGlobalBlockSize) std::memset(buf + got, 0, static_cast<size_t>(kGlobalBlockSize - got));
}

void writeGlobalBlock(Machine& m, uint16_t b, const uint8_t* buf) {
  uint64_t off = static_cast<uint64_t>(b) * kGlobalBlockSize;
  if (!m.host->fileWrite(m.gf.handle, off, buf, kGlobalBlockSize)) raise(m, kErrDisk);
}

}  // namespace tessera
