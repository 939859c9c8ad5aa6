// Fuzz target: the bytes of GLOBALS.DAT, walked and changed by a fixed
// workload over every global its directory names.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <set>
#include <vector>

#include "globals/block_format.h"
#include "globals/repair.h"

namespace tessera::fuzz {

namespace {

constexpr size_t kMaxNames = 4;
// Below this many free blocks a store may run out of blocks in the middle
// of a split, which may leave a tree incomplete: such files are only run,
// not held to stay sound.
constexpr unsigned kRoomForWorkload = 40;

// Up to kMaxNames valid global names from the directory chain, read
// without trusting any count or pointer.
std::vector<std::string> globalNames(const std::string& file) {
  using namespace globals;
  std::vector<std::string> names;
  if (file.size() < kBlockSize) return names;
  std::set<int> seen;
  int b = readPointer(reinterpret_cast<const uint8_t*>(file.data()) + kHdrFirstDir);
  while (b > 0 && seen.insert(b).second && names.size() < kMaxNames) {
    size_t at = static_cast<size_t>(b) * kBlockSize;
    if (at + kBlockSize > file.size()) break;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(file.data()) + at;
    for (int i = 0; i < d[kDirCount] && i < kDirMaxEntries && names.size() < kMaxNames; ++i) {
      const uint8_t* e = d + kDirEntries + i * kDirEntrySize;
      if (e[kDeNameLen] == 0) break;
      if (validGlobalName(e + kDeName, e[kDeNameLen]))
        names.emplace_back(reinterpret_cast<const char*>(e + kDeName), e[kDeNameLen]);
    }
    b = readPointer(d + kDirNext);
  }
  return names;
}

// The workload for one global: walk it, change it, walk it again.
std::string workload(const std::string& n) {
  std::string g = "^" + n;
  return "W $D(" + g + ")\n"
         "S X=\"\" F I=1:1:30 S X=$O(" + g + "(X)) Q:X=\"\"  W X,\",\"\n"
         "S R=\"" + g + "(\"\"\"\")\" F I=1:1:30 S R=$ZO(@R) Q:R=\"\"  W R,\" \"\n"
         "S X=\"\" F I=1:1:30 S X=$O(" + g + "(X)) Q:X=\"\"  W $D(" + g + "(X))\n"
         "S " + g + "(1)=1," + g + "(\"k\",2)=$J(\"\",200)," + g + "(3)=\"x\"\n"
         "F I=1:1:12 S " + g + "(\"f\",I)=$J(I,60)\n"
         "K " + g + "(1) W $D(" + g + "(\"k\"))\n"
         "S X=\"\" F I=1:1:30 S X=$O(" + g + "(X)) Q:X=\"\"  W X\n"
         "K " + g + "(\"f\")," + g + "(\"k\")\n"
         "W $ZO(" + g + "(\"\")),$ZC\n";
}

}  // namespace

std::string globalFile(const uint8_t* data, size_t size) {
  if (size > 80 * 768) return "";
  std::string file = bytes(data, size);
  unsigned freeBefore = 0;
  bool soundBefore = globalFileFault(file, &freeBefore).empty();
  std::vector<std::string> names = globalNames(file);
  BoundedHost host(200000, 1 << 18);
  host.writeFile(kDriveC, "GLOBALS.DAT", file);
  std::string keys = "V 2\nW $ZC\nS ^ZZF(1)=2 K ^ZZF\n";
  for (const std::string& n : names) keys += workload(n);
  if (!names.empty()) keys += "K ^" + names.front() + "\nV 2\n";
  host.type(keys);
  auto m = newMachine();
  runAtPrompt(*m, host);
  showScreen(host);
  std::string fault = partitionFault(*m);
  if (!fault.empty()) return fault;
  // Whatever the bytes, repair builds a sound file from them, unless they
  // hold no block 0 at all: such a file it refuses.
  if (file.size() < 768) return "";
  globals::RepairOptions all;
  all.orphans = all.freeBlocks = true;
  globals::RepairReport rep;
  std::vector<uint8_t> repaired = globals::repairGlobalFile(std::vector<uint8_t>(file.begin(), file.end()), all, rep);
  if (!rep.ok) return "repair built no sound file: " + (rep.lost.empty() ? std::string() : rep.lost.back());
  fault = globalFileFault(std::string(repaired.begin(), repaired.end()));
  if (!fault.empty()) return "the repaired file is not sound: " + fault;
  if (!soundBefore || freeBefore < kRoomForWorkload) return "";
  std::string after = globalFileFault(host.readFile(kDriveC, "GLOBALS.DAT"));
  if (!after.empty()) return "a sound file was left damaged: " + after;
  return "";
}

}  // namespace tessera::fuzz
