// Faults injected into the host's file operations: for every N, the Nth
// open, create, read or write of a workload that stores and kills globals
// and saves routines fails once (or the disk is full from the Nth write on).
// Each time the failing command must report the fitting error, the
// interpreter must go on to the end of the workload, and after the orderly
// end the global file must be sound or damaged only in the global whose
// command failed, with every other global and routine exactly as in a run
// without faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/file_image.h"
#include "globals/repair.h"
#include "globals/repair_salvage.h"
#include "host/test_host.h"

namespace tessera {
namespace {

constexpr int kDriveC = 2;

// The workload: one group of lines per global (and one for the routine),
// so that a failure in one group can be told apart from the others.
struct Line {
  const char* text;
  char group;  // the global it changes, 'R' for the routine T1
};
const Line kWorkload[] = {
    {"F I=1:1:120 S ^A(I)=$J(I,20)", 'A'},
    {"S ^B(\"x\",1)=1,^B(\"y\")=$J(\"\",200),^B(\"z\")=3", 'B'},
    {"F I=1:1:60 S ^C(I)=$J(I,40)", 'C'},
    {"F I=20:1:45 K ^C(I)", 'C'},
    {"ZI \"T W 1\" ZS T1", 'R'},
    {"S ^D=1 K ^D", 'D'},
    {"F I=1:1:80 S ^E(I,1)=I K ^E(40)", 'E'},
    {"ZO (:\"C\")", 'Z'},
    {"F I=1:1:150 S L(I)=$J(I,100)", 'L'},
    {"F I=1:2:120 S ^A(I)=$J(I,30)", 'A'},
    {"F I=1:1:150 S L(I)=$J(I,100)", 'L'},
    {"K ^A(50) F I=10:1:70 K ^A(I)", 'A'},
    {"K L ZR  ZL T1 ZI \"U W 2\" ZS", 'R'},
    {"F I=1:1:40 S ^F(I)=$J(I,200)", 'F'},
};

// A test host that remembers the file each counted operation went to.
class LoggingHost : public TestHost {
 public:
  std::vector<std::string> opens, creates, reads, writes;  // file of each operation, in order
  int fullFrom = 0;  // the disk is full from this write on (0: never)

  int fileOpen(int drive, const std::string& name) override {
    opens.push_back(name);
    int h = TestHost::fileOpen(drive, name);
    if (h >= 0) names_[h] = name;
    return h;
  }
  int fileCreate(int drive, const std::string& name) override {
    creates.push_back(name);
    int h = TestHost::fileCreate(drive, name);
    if (h >= 0) names_[h] = name;
    return h;
  }
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override {
    reads.push_back(names_[h]);
    return TestHost::fileRead(h, offset, buf, n);
  }
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override {
    writes.push_back(names_[h]);
    if (fullFrom > 0 && writes.size() >= static_cast<size_t>(fullFrom)) faults.diskFull = true;
    return TestHost::fileWrite(h, offset, buf, n);
  }

 private:
  std::map<int, std::string> names_;
};

enum class Kind { kOpen, kCreate, kRead, kWrite, kDiskFull };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::kOpen: return "open";
    case Kind::kCreate: return "create";
    case Kind::kRead: return "read";
    case Kind::kWrite: return "write";
    case Kind::kDiskFull: return "disk full from write";
  }
  return "";
}

struct WorkRun {
  std::string screen;
  std::string globals;   // GLOBALS.DAT after the run
  std::string routine;   // T1.MMP after the run
  std::string hitFile;   // the file of the failed operation ("" when none failed)
  size_t ops = 0;        // operations of the kind in the run
  int status = 0;        // the interpreter's exit status
};

// Runs the workload with the fault; `faultAt` 0 injects nothing.
WorkRun runWorkload(Kind kind, int faultAt) {
  LoggingHost host;
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(300, img);
  host.writeFile(kDriveC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  std::string keys;
  for (const Line& l : kWorkload) keys += std::string(l.text) + "\n";
  keys += "W \"END\"\n";
  host.type(keys);
  if (kind == Kind::kOpen) host.faults.failOpenAt = faultAt;
  if (kind == Kind::kCreate) host.faults.failCreateAt = faultAt;
  if (kind == Kind::kRead) host.faults.failReadAt = faultAt;
  if (kind == Kind::kWrite) host.faults.failWriteAt = faultAt;
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  // A large routine area leaves a small pool, so that buffers are evicted
  // (and written) while the workload runs, not only at its end.
  cfg[kCfgRoutineSize] = 40000 & 0xFF;
  cfg[kCfgRoutineSize + 1] = 40000 >> 8;
  if (kind == Kind::kDiskFull) host.fullFrom = faultAt;
  auto m = std::make_unique<Machine>();
  int status = runInterpreter(*m, host, cfg);
  WorkRun r;
  r.status = status;
  r.screen = host.out;
  r.globals = host.readFile(kDriveC, "GLOBALS.DAT");
  r.routine = host.readFile(kDriveC, "T1.MMP");
  const std::vector<std::string>& log = kind == Kind::kOpen     ? host.opens
                                        : kind == Kind::kCreate ? host.creates
                                        : kind == Kind::kRead   ? host.reads
                                                                : host.writes;
  r.ops = log.size();
  if (faultAt > 0 && static_cast<size_t>(faultAt) <= log.size()) r.hitFile = log[faultAt - 1];
  return r;
}

// The nodes that can be read from a global file, by global.
using Nodes = std::map<std::string, std::map<std::vector<uint8_t>, std::vector<uint8_t>>>;

Nodes readableNodes(const std::string& file) {
  std::vector<uint8_t> image(file.begin(), file.end());
  globals::RepairReport rep;
  globals::Salvage s = globals::salvageGlobalFile(image, globals::RepairOptions{}, rep);
  Nodes out;
  for (const globals::SalvagedGlobal& g : s.globals)
    for (const auto& [k, v] : g.nodes) out[g.name][k] = v;
  return out;
}

std::vector<std::string> checkFaults(const std::string& file) {
  std::vector<uint8_t> image(file.begin(), file.end());
  globals::ImageBlockSource src(image);
  return globals::checkGlobalFile(src).faults;
}

// The group of the workload line whose error report is on the screen.
std::set<char> failedGroups(const std::string& screen) {
  std::set<char> groups;
  for (const Line& l : kWorkload) {
    std::string echoed = std::string(l.text) + "\r\n";
    size_t at = screen.find(">" + echoed);
    if (at == std::string::npos) continue;
    // A report repeats the line after the echo, before the next prompt.
    size_t next = screen.find("\r\n>", at + 1 + echoed.size());
    std::string after = screen.substr(at + 1 + echoed.size(), next == std::string::npos ? std::string::npos
                                                                                          : next - at - echoed.size());
    if (after.find("ERR: ") != std::string::npos) groups.insert(l.group);
  }
  return groups;
}

// The error number a failed operation on `file` must be reported with.
int expectedError(Kind k, const std::string& file) {
  bool global = file == "GLOBALS.DAT";
  switch (k) {
    case Kind::kOpen: return global ? 37 : 38;
    case Kind::kCreate: return 9;
    case Kind::kDiskFull: return -1;  // 9 or 39, whichever operation meets it first
    default: return 39;
  }
}

// The error numbers reported on the screen, "ERR: NN" of each report, in
// order.
std::vector<int> reportedErrors(const std::string& screen) {
  std::vector<int> codes;
  for (size_t at = screen.find("ERR: "); at != std::string::npos; at = screen.find("ERR: ", at + 1))
    codes.push_back(std::atoi(screen.c_str() + at + 5));
  return codes;
}

// The globals that a run may have damaged: those of lines that reported an
// error; when a close failed (the ZOPTION line), every global changed
// before it; when the final write-back failed, every global changed since
// the last close that worked.
std::set<char> mayDiffer(const WorkRun& r) {
  std::set<char> failed = failedGroups(r.screen), out = failed;
  bool endFailed = r.status != 0;
  bool closeFailed = failed.count('Z') != 0;
  bool afterClose = false;
  for (const Line& l : kWorkload) {
    if (l.group == 'Z') {
      afterClose = true;
      continue;
    }
    if (afterClose ? endFailed : closeFailed) out.insert(l.group);
  }
  return out;
}

// What a checker fault names: the global of "^X: ...", else the whole file.
char faultGlobal(const std::string& fault) { return fault.size() > 2 && fault[0] == '^' && fault[2] == ':' ? fault[1] : '*'; }

// Checks one faulty run against the run without faults; returns its exit
// status.
int checkRun(Kind k, size_t n, const WorkRun& clean, const Nodes& want) {
  WorkRun r = runWorkload(k, static_cast<int>(n));
  std::string what = std::string(kindName(k)) + " " + std::to_string(n) + " (" + r.hitFile + ")";
  // The interpreter went on to the end of the workload.
  EXPECT_NE(r.screen.find(">W \"END\"\r\nEND"), std::string::npos) << what << "\n" << r.screen;
  // The first error reported is the one the failed operation calls for
  // (later ones may follow from it, as 42 after a save that failed).
  std::vector<int> codes = reportedErrors(r.screen);
  int code = expectedError(k, r.hitFile);
  if (!codes.empty() && code >= 0) {
    EXPECT_EQ(codes.front(), code) << what << "\n" << r.screen;
  }
  if (k == Kind::kDiskFull) {
    for (int c : codes) EXPECT_TRUE(c == 9 || c == 39 || c == 42) << what << ": error " << c << "\n" << r.screen;
  }
  // A write-back that failed for good at the end says so.
  if (r.status != 0) {
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.screen.substr(r.screen.size() - 11), "\r\nERR: 39\r\n") << what;
  }
  std::set<char> allowed = mayDiffer(r);
  // Nothing else changed: every other global has exactly its nodes of the
  // run without faults, and the routine is as saved there.
  Nodes got = readableNodes(r.globals);
  for (const auto& [name, nodes] : want) {
    if (!allowed.count(name[0])) {
      EXPECT_TRUE(got[name] == nodes) << what << ": ^" << name << " changed\n" << r.screen;
    }
  }
  if (!allowed.count('R')) {
    EXPECT_EQ(r.routine, clean.routine) << what << ": T1.MMP changed";
  }
  // The checker finds the file sound or names only damage in a global
  // that may be damaged (or in the file as a whole after a lost
  // write-back, when block 0 or the directory may be old).
  bool lostWriteBack = r.status != 0 || allowed.count('Z');
  for (const std::string& f : checkFaults(r.globals)) {
    char g = faultGlobal(f);
    EXPECT_TRUE(g == '*' ? lostWriteBack : allowed.count(g) != 0) << what << ": " << f << "\n" << r.screen;
  }
  // Any change at all is reported.
  if (got != want || r.routine != clean.routine) {
    EXPECT_FALSE(codes.empty()) << what << ": a silent change";
  }
  return r.status;
}

TEST(Faults, EveryFileOperationFailingOnce) {
  WorkRun clean = runWorkload(Kind::kOpen, 0);
  ASSERT_EQ(clean.screen.find("ERR"), std::string::npos) << clean.screen;
  ASSERT_TRUE(checkFaults(clean.globals).empty());
  Nodes want = readableNodes(clean.globals);
  ASSERT_EQ(want.size(), 5u);  // A B C E F; D was killed
  for (Kind k : {Kind::kOpen, Kind::kCreate, Kind::kRead, Kind::kWrite}) {
    size_t total = runWorkload(k, 0).ops;
    ASSERT_GT(total, 0u) << kindName(k);
    for (size_t n = 1; n <= total; n++) checkRun(k, n, clean, want);
  }
}

TEST(Faults, DiskFullFromEveryWrite) {
  WorkRun clean = runWorkload(Kind::kOpen, 0);
  Nodes want = readableNodes(clean.globals);
  size_t total = runWorkload(Kind::kDiskFull, 0).ops;
  int endsFailed = 0;
  for (size_t n = 1; n <= total; n++) endsFailed += checkRun(Kind::kDiskFull, n, clean, want) != 0;
  EXPECT_GT(endsFailed, 0) << "no run lost its last write-back: the end's report went untested";
}

// A disk that fails for good: HALT reports 39 and keeps the blocks for a
// second try; when that fails too the blocks are given up (39 again), and
// the next HALT ends the interpreter, with ERR: 39 and status 1 for the
// changes lost.
TEST(Faults, HaltOnADiskThatFailsForGood) {
  TestHost host;
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(50, img);
  host.writeFile(kDriveC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  host.faults.diskFull = true;  // the new blocks would make the file grow
  host.type("S ^A(1)=1\nH\nW ^A(1)\nH\nH\nW \"not reached\"\n");
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  EXPECT_EQ(runInterpreter(*m, host, cfg), 1);
  EXPECT_EQ(reportedErrors(host.out), (std::vector<int>{39, 39, 39})) << host.out;
  EXPECT_NE(host.out.find(">W ^A(1)\r\n1\r\n"), std::string::npos) << "the kept block still serves reads";
  EXPECT_EQ(host.out.find("not reached"), std::string::npos) << "the third HALT ends it\n" << host.out;
  EXPECT_EQ(host.out.substr(host.out.size() - 11), "\r\nERR: 39\r\n") << host.out;
}

}  // namespace
}  // namespace tessera
