// The journal and the checkpoints, on the test host: a crash before every
// single write of a load (journal writes, overwrites, checkpoint writes)
// leaves a file that the next open rolls back to a state of the load no
// older than the last checkpoint; a full disk and a read-only one never
// let a change that reported success go without error 39 at the end; a
// journal that does not belong to its file is never applied.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/errors.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/file_image.h"
#include "globals/globals.h"
#include "globals/journal.h"
#include "globals/tool_machine.h"
#include "globals/zwr.h"
#include "host/test_host.h"

namespace tessera {
namespace {

constexpr int kDriveC = 2;
const std::string kJournal = "GLOBALS.DAT-journal";

using Nodes = std::map<std::string, std::string>;  // "^S(3)" -> "3"

// A value of `len` characters that tells which line stored it.
std::string pad(const std::string& s, size_t len) { return s + std::string(len > s.size() ? len - s.size() : 0, 'x'); }

// Line i (from 1) of the load: it stores ^S(i)=i first, then changes the
// other globals; its effect on the nodes goes into *model.
std::string loadLine(int i, Nodes* model) {
  std::string line = "S ^S(" + std::to_string(i) + ")=" + std::to_string(i);
  if (model) (*model)["^S(" + std::to_string(i) + ")"] = std::to_string(i);
  int k = (i * 7919) % 1009;
  std::string v = pad("r" + std::to_string(i), 40);
  line += ",^R(" + std::to_string(k) + ")=\"" + v + "\"";
  if (model) (*model)["^R(" + std::to_string(k) + ")"] = "\"" + v + "\"";
  if (i % 3 == 0) {
    std::string u = pad("u" + std::to_string(i), 70);
    line += ",^U(" + std::to_string(i % 50) + ")=\"" + u + "\"";
    if (model) (*model)["^U(" + std::to_string(i % 50) + ")"] = "\"" + u + "\"";
  }
  if (i % 5 == 0) {
    int gone = ((i - 3) * 7919) % 1009;
    line += " K ^R(" + std::to_string(gone) + ")";
    if (model) model->erase("^R(" + std::to_string(gone) + ")");
  }
  return line;
}

// The model after the first j lines.
Nodes modelAfter(int j) {
  Nodes m;
  for (int i = 1; i <= j; i++) loadLine(i, &m);
  return m;
}

// The load's keys: every `hangEvery` lines a HANG 1, where the interpreter
// makes a checkpoint before it waits.
std::string loadKeys(int lines, int hangEvery) {
  std::string keys;
  for (int i = 1; i <= lines; i++) {
    keys += loadLine(i, nullptr) + "\n";
    if (hangEvery > 0 && i % hangEvery == 0) keys += "H 1\n";
  }
  return keys;
}

// A test host that notes how many load lines had been echoed when each
// checkpoint finished (the journal deleted) and when the process died.
class CrashHost : public TestHost {
 public:
  int linesAtCheckpoint = 0;  // at the last checkpoint that reached the disk
  int linesAtCrash = -1;
  bool lastWasJournal = false;
  bool crashedAfterJournalSync = false;  // the crash hit an overwrite right after journal records
  int fullFromWrite = 0;                 // the disk is full from this data write on

  int echoedLines() const {
    int n = 0;
    for (size_t at = out.find(">S ^S("); at != std::string::npos; at = out.find(">S ^S(", at + 1)) n++;
    return n;
  }
  bool journalDelete(int drive, const std::string& name) override {
    bool was = faults.crashed;
    bool ok = TestHost::journalDelete(drive, name);
    if (ok && !was) linesAtCheckpoint = echoedLines();
    return ok;
  }
  int journalOpen(int drive, const std::string& name, bool create) override {
    int h = TestHost::journalOpen(drive, name, create);
    if (h >= 0) journal_ = h;
    return h;
  }
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override {
    bool was = faults.crashed;
    bool journal = h == journal_;
    if (!journal && fullFromWrite > 0 && faults.writes + 1 >= fullFromWrite) faults.diskFull = true;
    bool ok = TestHost::fileWrite(h, offset, buf, n);
    if (faults.crashed && !was) {
      linesAtCrash = echoedLines();
      crashedAfterJournalSync = !journal && lastWasJournal;
    }
    lastWasJournal = journal;
    return ok;
  }

 private:
  int journal_ = -1;
};

// The interpreter's config: prompting, with a large routine area so that
// the pool is small and buffers are evicted (and written) during the load.
void smallPoolConfig(uint8_t* cfg) {
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  cfg[kCfgRoutineSize] = 40000 & 0xFF;
  cfg[kCfgRoutineSize + 1] = 40000 >> 8;
}

void putEmptyFile(TestHost& host, uint16_t blocks) {
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(blocks, img);
  host.writeFile(kDriveC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
}

int runKeys(TestHost& host, const std::string& keys) {
  host.type(keys);
  uint8_t cfg[kConfigSize];
  smallPoolConfig(cfg);
  auto m = std::make_unique<Machine>();
  return runInterpreter(*m, host, cfg);
}

// What the next open finds in the files a run left: the file and its
// journal are copied to a fresh host, opened (which rolls back), exported
// and closed.  *faults gets the checker's findings on the file afterwards,
// *journalLeft whether a journal is still there.
Nodes reopened(const TestHost& from, std::string* faultsOut, bool* journalLeft = nullptr) {
  TestHost h;
  h.writeFile(kDriveC, "GLOBALS.DAT", from.readFile(kDriveC, "GLOBALS.DAT"));
  if (from.hostFileExists(kDriveC, kJournal)) h.writeFile(kDriveC, kJournal, from.readFile(kDriveC, kJournal));
  std::unique_ptr<Machine> m = makeToolMachine(h);
  std::ostringstream out;
  Nodes nodes;
  try {
    globals::exportZwr(*m, out, "t");
    globalsClose(*m);
  } catch (const MError& e) {
    if (faultsOut) *faultsOut = "error " + std::to_string(e.code) + " on reopening";
    return nodes;
  }
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);) {
    size_t eq = l.find(")=");
    if (!l.empty() && l[0] == '^' && eq != std::string::npos) nodes[l.substr(0, eq + 1)] = l.substr(eq + 2);
  }
  std::string file = h.readFile(kDriveC, "GLOBALS.DAT");
  std::vector<uint8_t> img(file.begin(), file.end());
  globals::ImageBlockSource src(img);
  std::string all;
  for (const std::string& f : globals::checkGlobalFile(src).faults) all += f + "\n";
  if (faultsOut) *faultsOut = all;
  if (journalLeft) *journalLeft = h.hostFileExists(kDriveC, kJournal);
  return nodes;
}

// The number of load lines the nodes show as done: the highest ^S.
int linesIn(const Nodes& nodes) {
  int j = 0;
  for (const auto& [k, v] : nodes)
    if (k.rfind("^S(", 0) == 0) j = std::max(j, std::atoi(k.c_str() + 3));
  return j;
}

TEST(Journal, ACrashBeforeAnyWriteLeavesAStateOfTheLoadAfterTheLastCheckpoint) {
  const int kLines = 240;
  // First a global filled and killed: the load then reuses blocks that were
  // free at the checkpoint, whose old bytes the journal does not keep.
  const std::string keys = "F I=1:1:150 S ^Z(I)=$J(I,200)\nK ^Z\n" + loadKeys(kLines, 40);
  int total = 0;
  {
    CrashHost clean;
    putEmptyFile(clean, 400);
    ASSERT_EQ(runKeys(clean, keys), 0) << clean.out;
    total = clean.faults.writes + clean.faults.journalWrites;
    std::string faults;
    bool left = true;
    EXPECT_EQ(reopened(clean, &faults, &left), modelAfter(kLines));
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(left) << "a clean end deletes the journal";
    EXPECT_GT(clean.faults.journalWrites, 5) << "the load overwrote blocks between checkpoints";
  }
  ASSERT_GT(total, 50);
  int rolledBack = 0, afterSync = 0, runs = 0;
  for (int at = 1; at <= total; at += total > 300 ? total / 300 : 1) {
    SCOPED_TRACE("crash before write " + std::to_string(at) + " of " + std::to_string(total));
    CrashHost host;
    putEmptyFile(host, 400);
    host.faults.crashAtWrite = at;
    runKeys(host, keys);
    ASSERT_TRUE(host.faults.crashed);
    runs++;
    std::string faults;
    bool left = true;
    Nodes got = reopened(host, &faults, &left);
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(left);
    int j = linesIn(got);
    EXPECT_EQ(got, modelAfter(j)) << "the file is the load after line " << j;
    EXPECT_GE(j, host.linesAtCheckpoint) << "nothing older than the last checkpoint";
    EXPECT_LE(j, host.linesAtCrash);
    rolledBack += j < host.linesAtCrash - 1;
    afterSync += host.crashedAfterJournalSync;
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(runs, 50);
  EXPECT_GT(rolledBack, 0);
  EXPECT_GT(afterSync, 0) << "no crash fell between a journal sync and its overwrite";
}

// Errors 39 reported on the screen, in order; the lines that reported one.
std::vector<std::string> failedLines(const std::string& screen) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t err = screen.find("ERR: 39", at);
    if (err == std::string::npos) return out;
    size_t prompt = screen.rfind("\r\n>", err);
    size_t end = prompt == std::string::npos ? std::string::npos : screen.find("\r\n", prompt + 3);
    if (end != std::string::npos && end < err) out.push_back(screen.substr(prompt + 3, end - prompt - 3));
    at = err + 1;
  }
}

// The model of the lines that did not report an error, among the first j.
Nodes modelOfSucceeded(int j, const std::vector<std::string>& failed) {
  Nodes m, scratch;
  for (int i = 1; i <= j; i++) {
    std::string line = loadLine(i, nullptr);
    bool bad = false;
    for (const std::string& f : failed) bad = bad || f == line;
    loadLine(i, bad ? &scratch : &m);
  }
  return m;
}

TEST(Journal, AFullDiskNeverLosesAStoreThatReportedSuccess) {
  const int kLines = 200;
  const std::string keys = loadKeys(kLines, 30);
  int lostEnds = 0, cleanEnds = 0;
  for (int from = 1; from < 60; from += 3) {
    SCOPED_TRACE("disk full from data write " + std::to_string(from));
    CrashHost host;
    putEmptyFile(host, 400);
    host.fullFromWrite = from;
    int status = runKeys(host, keys);
    std::vector<std::string> failed = failedLines(host.out);
    if (status != 0) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(host.out.substr(host.out.size() - 11), "\r\nERR: 39\r\n");
    }
    std::string faults;
    Nodes got = reopened(host, &faults);
    EXPECT_EQ(faults, "");
    int j = linesIn(got);
    EXPECT_EQ(got, modelOfSucceeded(j, failed)) << host.out;
    if (status == 0) {
      EXPECT_EQ(got, modelOfSucceeded(kLines, failed)) << "a clean end kept every store that worked";
      cleanEnds++;
    } else {
      lostEnds++;
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(lostEnds, 0);
}

TEST(Journal, AReadOnlyFileEndsWithError39) {
  TestHost host;
  putEmptyFile(host, 50);
  std::string before = host.readFile(kDriveC, "GLOBALS.DAT");
  host.faults.readOnly = true;
  EXPECT_EQ(runKeys(host, "S ^A(1)=\"new\"\nH\n"), 1) << host.out;
  EXPECT_EQ(host.out.substr(host.out.size() - 11), "\r\nERR: 39\r\n") << host.out;
  EXPECT_EQ(host.readFile(kDriveC, "GLOBALS.DAT"), before);
  std::string faults;
  EXPECT_EQ(reopened(host, &faults), Nodes{});
  EXPECT_EQ(faults, "");
}

// After a failed write every store and kill reports 39 until a checkpoint
// works; reads go on.
TEST(Journal, StoresAreRefusedAfterAFailedWriteUntilACheckpointWorks) {
  // The journal cannot be made at the HANG's checkpoint nor at the one
  // tried at the end of that line; the close of ZOPTION makes it.
  struct Host : TestHost {
    int failures = 2;
    int journalOpen(int drive, const std::string& name, bool create) override {
      if (create && !journalExists(drive, name) && failures > 0) {
        failures--;
        return -1;
      }
      return TestHost::journalOpen(drive, name, create);
    }
  } host;
  putEmptyFile(host, 50);
  int status = runKeys(host, "S ^A(1)=1\nH 1\nS ^A(2)=2\nK ^A(1)\nW ^A(1)\nZO (:\"C\")\nS ^A(3)=3\nW ^A(3)\n");
  EXPECT_EQ(status, 0) << host.out;
  std::vector<std::string> failed = failedLines(host.out);
  EXPECT_EQ(failed, (std::vector<std::string>{"S ^A(2)=2", "K ^A(1)"})) << host.out;
  EXPECT_NE(host.out.find(">W ^A(1)\r\n1\r\n"), std::string::npos) << host.out;
  std::string faults;
  EXPECT_EQ(reopened(host, &faults), (Nodes{{"^A(1)", "1"}, {"^A(3)", "3"}}));
  EXPECT_EQ(faults, "");
}

// A journal the file does not fit: reported, never applied; the file is
// read but not written.
TEST(Journal, AJournalThatDoesNotBelongIsNotApplied) {
  TestHost host;
  putEmptyFile(host, 50);
  runKeys(host, "S ^A(1)=1\n");
  std::string file = host.readFile(kDriveC, "GLOBALS.DAT");
  uint8_t head[globals::kJournalHeader];
  globals::journalHeader(head, static_cast<uint32_t>(file.size()) + 768, 7);  // a larger file's
  host.writeFile(kDriveC, kJournal, std::string(reinterpret_cast<char*>(head), sizeof head));
  TestHost again;
  again.writeFile(kDriveC, "GLOBALS.DAT", file);
  again.writeFile(kDriveC, kJournal, std::string(reinterpret_cast<char*>(head), sizeof head));
  EXPECT_EQ(runKeys(again, "W ^A(1)\nS ^A(2)=2\n"), 0) << again.out;
  EXPECT_NE(again.out.find(">W ^A(1)\r\n1\r\n"), std::string::npos) << again.out;
  EXPECT_EQ(failedLines(again.out), (std::vector<std::string>{"S ^A(2)=2"})) << again.out;
  EXPECT_EQ(again.readFile(kDriveC, "GLOBALS.DAT"), file);
  EXPECT_TRUE(again.hostFileExists(kDriveC, kJournal));
}

// A journal cut short in its last record (the run died while writing it)
// is applied up to its last whole record; one shorter than its header asks
// for nothing.
TEST(Journal, TornAndEmptyJournals) {
  TestHost host;
  putEmptyFile(host, 50);
  std::string file = host.readFile(kDriveC, "GLOBALS.DAT");
  std::string grown = file;
  grown[5] = 1;  // a changed free count: block 0 overwritten
  grown += std::string(768, 'z');  // and a block past the old end
  uint8_t head[globals::kJournalHeader], rec[globals::kJournalRecord];
  globals::journalHeader(head, static_cast<uint32_t>(file.size()), 99);
  globals::journalRecord(rec, 0, reinterpret_cast<const uint8_t*>(file.data()), 99);
  std::string journal(reinterpret_cast<char*>(head), sizeof head);
  journal.append(reinterpret_cast<char*>(rec), sizeof rec);
  std::string torn = journal + std::string(reinterpret_cast<char*>(rec), 300);
  struct Case {
    const char* what;
    std::string journal;
    std::string want;
  } cases[] = {
      {"whole", journal, file},
      {"torn last record", torn, file},
      {"shorter than its header", journal.substr(0, 10), grown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost h;
    h.writeFile(kDriveC, "GLOBALS.DAT", grown);
    h.writeFile(kDriveC, kJournal, c.journal);
    EXPECT_EQ(runKeys(h, "W $ZC\n"), 0) << h.out;
    EXPECT_EQ(h.readFile(kDriveC, "GLOBALS.DAT"), c.want);
    EXPECT_FALSE(h.hostFileExists(kDriveC, kJournal));
  }
}

// A wait for a key with changes unwritten makes a checkpoint once it has
// lasted a tenth of a second: the file is whole while the user thinks.
// Keys that come sooner make none.
TEST(Journal, AWaitAtThePromptMakesACheckpoint) {
  struct Host : TestHost {
    std::vector<int64_t> checkpoints;  // the clock at each one
    bool journalDelete(int drive, const std::string& name) override {
      bool ok = TestHost::journalDelete(drive, name);
      if (ok) checkpoints.push_back(now);
      return ok;
    }
  };
  struct Case {
    int64_t nextKeyAt;
    bool during;  // a checkpoint before the next key
  } cases[] = {{5000, true}, {50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nextKeyAt);
    Host host;
    putEmptyFile(host, 50);
    host.typeAt(0, "S ^A(1)=1\n");
    host.typeAt(c.nextKeyAt, "W ^A(1)\n");
    // The pool is large: nothing is written before a checkpoint or the end.
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    ASSERT_EQ(runInterpreter(*m, host, cfg), 0) << host.out;
    ASSERT_FALSE(host.checkpoints.empty());
    bool during = host.checkpoints.front() < c.nextKeyAt;
    EXPECT_EQ(during, c.during);
    if (c.during) {
      EXPECT_EQ(host.checkpoints.front(), 100);
    }
  }
}

// Checkpoints change nothing a program sees, and after a clean close the
// file is byte for byte the file of a run without them.
TEST(Journal, CheckpointsLeaveTheClosedFileAsItWouldBe) {
  std::string keys = loadKeys(150, 0), hung = loadKeys(150, 10);
  TestHost plain, withHangs;
  putEmptyFile(plain, 400);
  putEmptyFile(withHangs, 400);
  ASSERT_EQ(runKeys(plain, keys), 0);
  ASSERT_EQ(runKeys(withHangs, hung), 0);
  std::string a = plain.readFile(kDriveC, "GLOBALS.DAT"), b = withHangs.readFile(kDriveC, "GLOBALS.DAT");
  // Blocks in use are equal; free blocks may hold what a checkpoint wrote
  // before they were freed.
  std::vector<uint8_t> img(a.begin(), a.end());
  globals::ImageBlockSource src(img);
  globals::CheckReport rep = globals::checkGlobalFile(src);
  ASSERT_TRUE(rep.faults.empty());
  EXPECT_EQ(a.substr(0, 768), b.substr(0, 768));
  for (size_t blk = 1; blk * 768 < a.size(); blk++) {
    bool free = (static_cast<uint8_t>(a[(blk + 56) / 8]) >> (7 - blk % 8)) & 1;
    if (!free) {
      EXPECT_EQ(a.substr(blk * 768, 768), b.substr(blk * 768, 768)) << "block " << blk;
    }
  EXPECT_GE(b.size(), a.size());
  }
}

}  // namespace
}  // namespace tessera
