// Export of every node of the global file in ZWR lines, globals in name
// order and nodes in key order along the data level of each tree.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "decimal/conversions.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/btree.h"
#include "globals/directory.h"
#include "globals/zwr.h"
#include "host/host.h"
#include "values/value_stack.h"
#include "variables/subscripts.h"

namespace tessera::globals {

namespace {

// The names of all globals, from the directory chain; a name that no
// reference could spell is a damaged directory.
std::vector<std::string> globalNames(Machine& m) {
  std::vector<std::string> names;
  int steps = 0;
  for (uint16_t b = firstDirectory(m); b != kNone;) {
    if (++steps > kMaxBlock) raise(m, kErrDisk);
    const uint8_t* d = m.mem + getDirBlock(m, b);
    for (uint8_t i = 0; i < d[kDirCount]; i++) {
      const uint8_t* e = d + kDirEntries + i * kDirEntrySize;
      if (!validGlobalName(e + kDeName, e[kDeNameLen])) raise(m, kErrDisk);
      names.emplace_back(reinterpret_cast<const char*>(e + kDeName), e[kDeNameLen]);
    }
    b = static_cast<uint16_t>(readPointer(d + kDirNext));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A subscript as ZWR text: numbers bare, strings quoted.
std::string subscriptText(const uint8_t* enc, uint8_t len) {
  if (len > 0 && enc[0] < 0x20) {
    uint8_t out[2 * 255 + 2];
    uint16_t n = decodeSubscript(enc, len, out, false);
    return std::string(reinterpret_cast<char*>(out), n);
  }
  return zwrText(enc, len, false);
}

// The value of a stored record as the interpreter would write it.
std::string valueText(Machine& m, const uint8_t* rec) {
  uint16_t base = m.vsp;
  pushStored(m, rec);
  toString(m);
  uint16_t start = topStart(m);
  std::string text = zwrText(m.mem + start, topLen(m), true);
  m.vsp = base;
  return text;
}

// The ZWR line of an entry (copied out of its block).
std::string nodeLine(Machine& m, const std::string& name, const uint8_t* entry) {
  std::string line = "^" + name;
  const uint8_t* key = entry + 2;
  const uint8_t* p = key + 1;
  for (uint8_t i = 0; i < key[0]; i++) {
    line += i == 0 ? "(" : ",";
    line += subscriptText(p + 1, *p);
    p += 1 + *p;
  }
  if (key[0] > 0) line += ")";
  return line + "=" + valueText(m, p);
}

// The date line of the header: DD-MON-YYYY HH:MM:SS ZWR.
std::string dateLine(Machine& m) {
  static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  LocalTime t = m.host->localTime();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d ZWR", t.day, months[(t.month + 11) % 12], t.year, t.hour,
                t.minute, t.second);
  return buf;
}

}  // namespace

uint32_t exportZwr(Machine& m, std::ostream& out, const std::string& title) {
  openGlobals(m);
  out << title << "\n" << dateLine(m) << "\n";
  uint32_t nodes = 0;
  for (const std::string& name : globalNames(m)) {
    Global g;
    g.nameLen = static_cast<uint8_t>(name.size());
    std::memcpy(g.name, name.data(), name.size());
    if (!findGlobal(m, g) || g.root == kNone) continue;
    const uint8_t smallest[1] = {0};
    Pos p = searchTree(m, g, smallest);
    for (bool more = nextEntry(m, g, p, false); more; more = nextEntry(m, g, p, true)) {
      uint8_t entry[kMaxDataEntry];
      const uint8_t* blk = m.mem + getTree(m, g, p.block);
      std::memcpy(entry, blk + p.off, entrySize(blk, p.off));
      out << nodeLine(m, name, entry) << "\n";
      nodes++;
    }
  }
  return nodes;
}

}  // namespace tessera::globals
