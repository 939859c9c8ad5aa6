// The listings of global names and of the files on the routine drive.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "devices/file_services.h"
#include "devices/format.h"
#include "devices/listings.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "host/dos_names.h"

namespace tessera {

namespace {

const uint8_t kSpaces[] = "            ";

// Counts the entries of a listing and ends its lines.
struct Columns {
  Machine& m;
  int perLine;
  int onLine = 0;
  // True before the first entry of a line.
  bool first() const { return onLine == 0; }
  // After an entry: a new line when the line is full.
  void entered() {
    if (++onLine == perLine) {
      formatNewLine(m);
      onLine = 0;
    }
  }
  // After the last entry: ends an incomplete line.
  void finish() {
    if (onLine > 0) formatNewLine(m);
  }
};

// Writes n characters of a C string, counting them into $X.
void writeChars(Machine& m, const char* s, uint16_t n) { writeText(m, reinterpret_cast<const uint8_t*>(s), n); }

}  // namespace

void listGlobalNames(Machine& m) {
  using namespace globals;
  openGlobals(m);
  Columns cols{m, 5};
  int steps = 0;
  for (uint16_t b = firstDirectory(m); b != kNone;) {
    if (++steps > kMaxBlock) raise(m, kErrDisk);
    // The block's names are copied out: writing may not keep the buffer.
    uint16_t h = getDirBlock(m, b);
    uint8_t count = m.mem[h + kDirCount];
    uint8_t names[kDirMaxEntries][1 + kMaxName];
    for (uint8_t i = 0; i < count && i < kDirMaxEntries; ++i) {
      const uint8_t* e = m.mem + h + kDirEntries + i * kDirEntrySize;
      names[i][0] = e[kDeNameLen] > kMaxName ? kMaxName : e[kDeNameLen];
      std::memcpy(names[i] + 1, e + kDeName, names[i][0]);
    }
    int next = readPointer(m.mem + h + kDirNext);
    if (next == kBadPointer) raise(m, kErrDisk);
    for (uint8_t i = 0; i < count && i < kDirMaxEntries; ++i) {
      writeText(m, names[i] + 1, names[i][0]);
      writeText(m, kSpaces, static_cast<uint16_t>(12 - names[i][0]));
      cols.entered();
    }
    b = static_cast<uint16_t>(next);
  }
  cols.finish();
}

void listDriveFiles(Machine& m, bool routinesOnly) {
  DirSearch search;
  char found[kNameField];
  Columns cols{m, routinesOnly ? 5 : 4};
  const char* pattern = routinesOnly ? "????????MMP" : "???????????";
  for (bool ok = search.first(m, m.routineDrive, pattern, found); ok; ok = search.next(found)) {
    if (routinesOnly) {
      writeChars(m, found, 8);
      writeChars(m, "    ", 4);
    } else {
      if (!cols.first()) writeChars(m, " : ", 3);
      writeChars(m, found, 8);
      writeChars(m, " ", 1);
      writeChars(m, found + 8, 3);
    }
    cols.entered();
  }
  cols.finish();
}

}  // namespace tessera
