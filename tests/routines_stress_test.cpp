// Thirteen routines calling one another: DO across routines, GOTO into
// another routine inside a DO, QUIT inside FOR inside DO, XECUTE of a DO,
// with local variables filling the pool so that the routine cache must
// evict (or cannot cache at all) and callers are read again on return.  The
// trace the program writes must be the one computed here, whatever the
// pool leaves room for, and the pool must stay sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "support/pool_check.h"

namespace {

using namespace tessera;

constexpr int kRoutines = 12;  // R0..R11, called from MAIN
constexpr int kMaxDepth = 4;

int callee(int i) { return (i * 5 + 1) % kRoutines; }  // CALL^R<callee> from STEP
int tailOf(int i) { return (i + 7) % kRoutines; }      // G TAIL^R<tailOf> from STEP

// The program.  Each R<i> carries comment lines so that it takes about 2 KB.
std::string mainRoutine() {
  return "MAIN\tS D=0,P=0\r\n"
         "LOOP\tS P=P+1 X \"D CALL^R\"_(P*7#12) W \"|\",!\r\n"
         "\tI P<12 G LOOP\r\n"
         "\tW \"done\" Q\r\n";
}

std::string routine(int i) {
  std::string n = std::to_string(i);
  std::string text = std::string("R") + n + "\t;routine " + n + "\r\n";
  for (int k = 0; k < 10; ++k) text += "\t;" + std::string(200, static_cast<char>('a' + (i + k) % 26)) + "\r\n";
  text += "CALL\tW \"<\"," + n + " F J(D)=1:1:3 D STEP Q:J(D)=2\r\n";
  text += "\tW \">\"," + n + " Q\r\n";
  text += "STEP\tW J(D) I D<" + std::to_string(kMaxDepth) + " S D=D+1 D CALL^R" + std::to_string(callee(i)) +
          " S D=D-1\r\n";
  text += "\tQ:J(D)'=1  G TAIL^R" + std::to_string(tailOf(i)) + "\r\n";
  text += "TAIL\tW \"t\"," + n + " Q\r\n";
  return text;
}

// What the program writes, computed by following it by hand.
class Trace {
 public:
  std::string out;
  void run() {
    for (int p = 1; p <= 12; ++p) {
      call(p * 7 % 12);
      out += "|\r\n";
    }
    out += "done";
  }

 private:
  int depth_ = 0;
  void call(int i) {
    out += '<';
    out += std::to_string(i);
    for (int j = 1; j <= 3; ++j) {
      step(i, j);
      if (j == 2) break;  // Q:J(D)=2 ends the FOR
    }
    out += '>';
    out += std::to_string(i);
  }
  void step(int i, int j) {
    out += std::to_string(j);
    if (depth_ < kMaxDepth) {
      ++depth_;
      call(callee(i));
      --depth_;
    }
    if (j == 1) out += 't' + std::to_string(tailOf(i));
  }
};

// A test host that counts the routine files opened.
class CountingHost : public TestHost {
 public:
  int routineOpens = 0;
  int fileOpen(int drive, const std::string& name) override {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MMP") == 0) ++routineOpens;
    return TestHost::fileOpen(drive, name);
  }
};

struct Room {
  const char* what;
  bool fill;          // fill the pool with local variables until error 31
  int chunksFreed;    // then kill that many chunks' worth of them
  int fewestOpens;    // routine files opened at least
  int mostOpens;      // and at most
};

class RoutinesStress : public ::testing::TestWithParam<Room> {};

TEST_P(RoutinesStress, EveryReturnContinuesWhereItCameFrom) {
  const Room& r = GetParam();
  CountingHost host;
  host.writeFile(2, "MAIN.MMP", mainRoutine() + "\x1A");
  for (int i = 0; i < kRoutines; ++i) host.writeFile(2, std::string("R") + std::to_string(i) + ".MMP", routine(i) + "\x1A");

  // The small variables first, so that they have their room in the first
  // chunk; then 200-character values until the pool has no chunk to give.
  std::string keys = "S D=0,P=0 F K=0:1:5 S J(K)=0\n";
  if (r.fill) {
    keys += "F I=1:1:1000 S FILL(I)=$J(\"\",200)\n";
    // Four values to a chunk: killing the last ones frees whole chunks.
    if (r.chunksFreed) keys += "F K=1:1:" + std::to_string(4 * r.chunksFreed + 4) + " K FILL(I-K)\n";
  }
  keys += "D ^MAIN\n";
  keys += "D ^MAIN\n";
  if (r.fill) keys += "W $C(91),$D(FILL(1)),\",\",$L(FILL(1)),$C(93)\n";

  Trace trace;
  trace.run();
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  host.type(keys);
  runInterpreter(*m, host, cfg);

  const std::string& out = host.out;
  std::string run = ">D ^MAIN\r\n" + trace.out + "\r\n>";
  size_t first = out.find(run);
  ASSERT_NE(first, std::string::npos) << out.substr(0, 4000);
  EXPECT_NE(out.find(run, first + run.size() - 1), std::string::npos) << "second run";
  if (r.fill) {
    EXPECT_NE(out.find("ERR: 31"), std::string::npos) << "the pool was not filled";
    EXPECT_NE(out.find("[1,200]"), std::string::npos) << "the locals survive";
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '*'), r.fill ? 1 : 0) << "only the error 31 of the fill is reported";
  EXPECT_GE(host.routineOpens, r.fewestOpens);
  EXPECT_LE(host.routineOpens, r.mostOpens);
  EXPECT_EQ(tessera::testing::checkPool(*m), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, RoutinesStress,
    ::testing::Values(
        // Every routine stays cached: each file is read once.
        Room{"room for all", false, 0, 13, 13},
        // A few routines fit: the cache evicts all the time.
        Room{"room for a few", true, 8, 100, 100000},
        Room{"room for one", true, 3, 500, 100000},
        // No routine can be cached: every return reads the caller again.
        Room{"no room", true, 0, 1000, 100000}),
    [](const ::testing::TestParamInfo<Room>& i) {
      std::string n;
      for (const char* c = i.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

// A FOR in a called routine whose body runs a nested level that has FORs
// of its own: a QUIT or GOTO in the body after the nested level has
// returned ends this line's FOR, with this line's saved text pointer and
// frame, and the DO then returns as it should.
TEST(RoutinesStressFor, QuitAndGotoAfterANestedLevelWithItsOwnFor) {
  struct Case {
    const char* line;   // the first line of routine T, run by D ^T W "|",J
    const char* typed;  // lines typed after that one
    const char* seen;   // what the screen shows
  } cases[] = {
      {"F J=1:1:3 X \"F K=1:1:2 W K\" Q:J=2", "", "J\r\n1212/|2\r\n>"},
      {"F J=1:1:3 D CALL^F1 Q:J=2", "", "J\r\n1212/|2\r\n>"},
      {"F J=1:1:3 D EXIT^F1 Q", "", "J\r\n12/|1\r\n>"},
      {"F J=1:1:3 D CALL^F1 G END^F1", "", "J\r\n12e1|1\r\n>"},
      {"F J=1:1:2 F I=1:1:2 D CALL^F1 Q:I=1", "", "J\r\n1212/|2\r\n>"},
      // A FOR typed at the break prompt, then ZGO: the QUIT ends T's FOR.
      {"F J=1:1:3 D CALL^F1 I J=2 B  Q", "F K=7:1:8 W K\nZGO\n", ">F K=7:1:8 W K\r\n78\r\n>ZGO\r\n/|2\r\n>"},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.writeFile(2, "T.MMP", std::string("T\t") + c.line + "\r\n\tW \"/\"\r\n\x1A");
    // EXIT leaves its FOR by a GOTO into another routine.
    host.writeFile(2, "F1.MMP", "F1\tQ\r\nCALL\tF K=1:1:2 W K\r\n\tQ\r\nEND\tW \"e\",J Q\r\n"
                                "EXIT\tF K=1:1:2 W K G OUT^F2\r\n\x1A");
    host.writeFile(2, "F2.MMP", "F2\tQ\r\nOUT\tW 2 Q\r\n\x1A");
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    host.type(std::string("D ^T W \"|\",J\n") + c.typed);
    runInterpreter(*m, host, cfg);
    EXPECT_NE(host.out.find(c.seen), std::string::npos) << c.line << "\n" << host.out;
    EXPECT_EQ(tessera::testing::checkPool(*m), "") << c.line;
  }
}

}  // namespace
