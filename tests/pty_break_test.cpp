// Breaking into a running routine on a terminal: Ctrl-C with breaks
// enabled, the break report (banner, the line with its caret, the
// location), lines typed at the break prompt, ZGO resuming and ZGO 1
// stepping one command; and the report of a BREAK command with an argument.
// Skipped while the interpreter is not built.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "support/pty_harness.h"
#include "support/workdir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::PtyProcess;
using testing::Workdir;

constexpr int kWaitMs = 5000;
const std::string kBanner = "B R E A K  ---  ";


#define REQUIRE_INTERPRETER()                                                                 \
  if (!testing::interpreterBuilt())         \
    GTEST_SKIP() << "the interpreter is not built yet";                                       \
  Workdir wd;                                                                                 \
  ASSERT_EQ(wd.install(), "")

PtyProcess::Options options(const Workdir& wd) {
  PtyProcess::Options o;
  o.exe = wd.exe();
  o.cwd = wd.dir.string();
  return o;
}

// A prompting interpreter on a terminal.
struct Session {
  PtyProcess p;
  explicit Session(const Workdir& wd) : p(options(wd)) {}
  bool prompted() { return p.started() && p.waitFor(">", kWaitMs); }
  // Types a line's keys and returns what follows up to the next prompt.
  std::string line(const std::string& keys) {
    size_t from = p.output().size();
    p.send(keys);
    p.waitFor("\r\n>", kWaitMs, from + keys.size());
    return p.output().substr(from);
  }
  // Lets the routine run a while, then types Ctrl-C; returns what follows
  // up to the break prompt.
  std::string interrupt() {
    p.drain(150);
    size_t from = p.output().size();
    p.send("\x03");
    p.waitFor("\r\n>", kWaitMs, from);
    return p.output().substr(from);
  }
};

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// A report of a break: the banner when `banner`, then the line with its
// caret at one of the columns given, then the location, then the prompt.
bool isBreakReport(const std::string& out, bool banner, const std::string& line, std::vector<int> columns,
                   const std::string& location) {
  for (int c : columns) {
    std::string want = (banner ? "\r\n" + kBanner + "\r\n" : std::string()) + "\r\n" + line + "\r\n" +
                       std::string(static_cast<size_t>(c), ' ') + "*\r\n" + location + "\r\n\r\n>";
    if (out.size() >= want.size() && out.compare(out.size() - want.size(), want.size(), want) == 0) return true;
  }
  return false;
}

TEST(TerminalBreak, CtrlCBreaksALoopThatZGoResumesAndSteps) {
  REQUIRE_INTERPRETER();
  wd.routine("LOOP", "LOOP\tS I=0\r\nL1\tS I=I+1 G L1\r\n");
  Session s(wd);
  ASSERT_TRUE(s.prompted()) << s.p.output();
  size_t from = s.p.output().size();
  s.p.send("B 1 D ^LOOP\r");
  ASSERT_TRUE(s.p.waitFor("B 1 D ^LOOP", kWaitMs, from)) << s.p.output();
  // The break comes between commands: after S (the caret under the G) or
  // after G (at the line end).
  std::string report = s.interrupt();
  EXPECT_TRUE(isBreakReport(report, true, "L1 S I=I+1 G L1", {11, 15}, "L1^LOOP")) << report;
  // Lines typed at the break prompt see the suspended routine's variables.
  EXPECT_EQ(s.line("W I>0,\" \",$D(I)\r"), "W I>0,\" \",$D(I)\r\n1 1\r\n>");
  EXPECT_EQ(s.line("S J=I\r"), "S J=I\r\n\r\n>");
  // ZGO resumes the loop; the next Ctrl-C breaks it again further on.
  s.p.send("ZGO\r");
  report = s.interrupt();
  EXPECT_TRUE(isBreakReport(report, true, "L1 S I=I+1 G L1", {11, 15}, "L1^LOOP")) << report;
  EXPECT_EQ(s.line("W I>J\r"), "W I>J\r\n1\r\n>");
  // ZGO 1 runs one command and breaks again, without the banner; two steps
  // run the S once and the G once.
  EXPECT_EQ(s.line("S J=I\r"), "S J=I\r\n\r\n>");
  std::string step = s.line("ZGO 1\r");
  EXPECT_TRUE(isBreakReport(step, false, "L1 S I=I+1 G L1", {11, 15}, "L1^LOOP")) << step;
  EXPECT_EQ(count(step, kBanner), 0) << step;
  std::string step2 = s.line("ZGO 1\r");
  EXPECT_TRUE(isBreakReport(step2, false, "L1 S I=I+1 G L1", {11, 15}, "L1^LOOP")) << step2;
  EXPECT_NE(step.find(" *\r\n"), step2.find(" *\r\n")) << "the two steps stop at different commands";
  EXPECT_EQ(s.line("W I-J\r"), "W I-J\r\n1\r\n>");
  // HALT at the break prompt ends the interpreter.
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs)) << s.p.output();
}

TEST(TerminalBreak, CtrlCBreaksAForWithAnEmptyBody) {
  REQUIRE_INTERPRETER();
  wd.routine("EMPTY", "EMPTY\tF I=1:1\r\n");
  Session s(wd);
  ASSERT_TRUE(s.prompted()) << s.p.output();
  s.p.send("D ^EMPTY\r");
  std::string report = s.interrupt();
  EXPECT_TRUE(isBreakReport(report, true, "EMPTY F I=1:1", {13}, "EMPTY^EMPTY")) << report;
  EXPECT_EQ(count(report, kBanner), 1) << report;
  EXPECT_EQ(s.line("W I>1\r"), "W I>1\r\n1\r\n>");
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs)) << s.p.output();
}

TEST(TerminalBreak, BreakCommandWritesItsArgumentAfterTheBanner) {
  REQUIRE_INTERPRETER();
  wd.routine("BRK", "BRK\tW \"a\" B \"xy\" W \"b\"\r\n");
  Session s(wd);
  ASSERT_TRUE(s.prompted()) << s.p.output();
  std::string out = s.line("D ^BRK\r");
  EXPECT_EQ(out, "D ^BRK\r\na\r\n" + kBanner + "xy\r\n\r\nBRK W \"a\" B \"xy\" W \"b\"\r\n" +
                     std::string(17, ' ') + "*\r\nBRK^BRK\r\n\r\n>");
  // ZGO goes on with the next command of the line, then back to the prompt.
  EXPECT_EQ(s.line("ZGO\r"), "ZGO\r\nb\r\n>");
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs)) << s.p.output();
}

}  // namespace
}  // namespace tessera
