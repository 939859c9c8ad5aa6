// Reading and writing routine files.
#include "routines/routine_io.h"

#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/partition.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "routines/routine_area.h"

namespace tessera {

namespace {

constexpr uint16_t kRecord = 128;

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// A load that cannot be completed leaves the routine area empty.
[[noreturn]] void loadFailed(Machine& m, int code) {
  emptyHome(m);
  raise(m, code);
}

// Reads the file's data, record by record, up to its first Ctrl-Z or its
// end; error 10 as soon as it could no longer fit below the symbol index.
void readData(Machine& m, int h, std::vector<uint8_t>& data) {
  uint32_t room = static_cast<uint32_t>(m.sym.indexStart) - m.routineBuf;
  uint8_t* rec = m.mem + kRoutineXfer;
  for (uint64_t pos = 0;; pos += kRecord) {
    int64_t got = m.host->fileRead(h, pos, rec, kRecord);
    if (got < 0) {
      m.host->fileClose(h);
      raise(m, kErrDisk);
    }
    int n = 0;
    while (n < got && rec[n] != kCtrlZ) ++n;
    data.insert(data.end(), rec, rec + n);
    if (data.size() >= room) {
      m.host->fileClose(h);
      loadFailed(m, kErrRoutineFull);
    }
    if (n < kRecord) return;
  }
}

// Builds line records from file data (see routine_io.h for the reading of
// damaged files).
class RecordBuilder {
 public:
  RecordBuilder(Machine& m, std::vector<uint8_t>& out) : m_(m), out_(out) {
    out_.clear();
    out_.push_back(0);  // the first length byte
  }

  // Takes one byte of the file.
  void take(uint8_t b) {
    if (b == 0) return;
    if (b == kLF && afterCR_) {
      afterCR_ = false;
      return;
    }
    afterCR_ = b == kCR;
    if (b == kCR || b == kLF) {
      endLine();
      return;
    }
    out_.push_back(b);
    if (out_.size() - lineStart_ > 255) loadFailed(m_, kErrTooLong);
  }

  // Ends the data: a last line without a line end is kept; the pending
  // length byte becomes the end mark.
  void finish() {
    if (out_.size() > lineStart_) endLine();
  }

 private:
  void endLine() {
    size_t len = out_.size() - lineStart_;
    if (len == 0) {
      out_.push_back(' ');
      len = 1;
    }
    out_[lineStart_ - 1] = static_cast<uint8_t>(len);
    out_.push_back(kCR);
    out_.push_back(0);
    lineStart_ = out_.size();
  }

  Machine& m_;
  std::vector<uint8_t>& out_;
  size_t lineStart_ = 1;
  bool afterCR_ = false;
};

// Collects output bytes into 128-byte records written one after another.
class RecordWriter {
 public:
  RecordWriter(Machine& m, int h) : m_(m), h_(h), buf_(m.mem + kRoutineXfer) {}

  void put(uint8_t c) {
    buf_[fill_++] = c;
    if (fill_ == kRecord) flush();
  }

  // Fills the last record with Ctrl-Z and writes it.
  void finish() {
    if (fill_ == 0) return;
    while (fill_ < kRecord) buf_[fill_++] = kCtrlZ;
    flush();
  }

 private:
  void flush() {
    if (!m_.host->fileWrite(h_, pos_, buf_, kRecord)) {
      m_.host->fileClose(h_);
      raise(m_, kErrDisk);
    }
    pos_ += kRecord;
    fill_ = 0;
  }

  Machine& m_;
  int h_;
  uint8_t* buf_;
  uint16_t fill_ = 0;
  uint64_t pos_ = 0;
};

}  // namespace

std::string routineFileName(const uint8_t* name) {
  std::string s;
  uint8_t len = name[0] > kNameMax ? kNameMax : name[0];
  for (uint8_t i = 0; i < len; ++i) s += dosUpper(static_cast<char>(name[1 + i]));
  return s + ".MMP";
}

void readRoutineFile(Machine& m, const uint8_t* name) {
  int h = m.host->fileOpen(m.routineDrive, routineFileName(name));
  if (h < 0) raise(m, kErrFileOpen);
  std::vector<uint8_t> data;
  readData(m, h, data);
  m.host->fileClose(h);
  std::vector<uint8_t> records;
  RecordBuilder builder(m, records);
  for (uint8_t b : data) builder.take(b);
  builder.finish();
  if (!fitsBelowIndex(m, static_cast<uint32_t>(m.routineBuf) + records.size() - 1)) {
    loadFailed(m, kErrRoutineFull);
  }
  std::memcpy(m.mem + m.routineBuf, records.data(), records.size());
  setHomeEnd(m, off(m.routineBuf + records.size() - 1));
}

void writeRoutineFile(Machine& m, uint16_t header, const std::string& fileName) {
  int h = m.host->fileCreate(m.routineDrive, fileName);
  if (h < 0) raise(m, kErrCreate);
  RecordWriter w(m, h);
  uint32_t p = textOf(header);
  uint32_t end = p + routineSizeOf(m, header) - 1;
  while (p < end && m.mem[p] != 0) {
    uint8_t len = m.mem[p];
    for (uint32_t i = 1; i <= len; ++i) w.put(m.mem[off(p + i)]);
    w.put(kCR);
    w.put(kLF);
    p += len + 2u;
  }
  w.put(kCtrlZ);
  w.finish();
  m.host->fileClose(h);
}

}  // namespace tessera
