// READ and the console keys on a real terminal: a timed read that runs out
// with part of a line typed, a counted read that ends by itself, READ * of
// a control key, Ctrl-S holding output until a key, Ctrl-P echoing the
// console into PRINTER.TXT.  Skipped while the interpreter is not built.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/pty_harness.h"
#include "support/workdir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::PtyProcess;
using testing::Workdir;

constexpr int kWaitMs = 8000;



#define REQUIRE_INTERPRETER()                                                                       \
  if (!testing::interpreterBuilt())                \
    GTEST_SKIP() << "the interpreter is not built yet";                                             \
  Workdir wd;                                                                                       \
  ASSERT_EQ(wd.install(), "");                                                                      \
  PtyProcess p(PtyProcess::Options{wd.exe(), wd.dir.string(), false, ""});                          \
  ASSERT_TRUE(p.started());                                                                         \
  ASSERT_TRUE(p.waitFor(">", kWaitMs)) << p.output()

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Types a command line (ending in CR) and waits until it has been echoed
// and the read in it has had time to start waiting: keys typed while the
// interpreter writes are taken by the poll before each character and lost.
void startLine(PtyProcess& p, const std::string& keys) {
  size_t from = p.output().size();
  p.send(keys);
  EXPECT_TRUE(p.waitFor(keys.substr(0, keys.size() - 1) + "\r\n", kWaitMs, from));
  p.drain(200);
}

// Types a line and returns what follows it up to the next prompt.
std::string line(PtyProcess& p, const std::string& keys) {
  size_t from = p.output().size();
  p.send(keys);
  EXPECT_TRUE(p.waitFor("\r\n>", kWaitMs, from)) << p.output().substr(from);
  return p.output().substr(from);
}

TEST(TerminalRead, ATimeoutThatRunsOutKeepsThePartTyped) {
  REQUIRE_INTERPRETER();
  size_t from = p.output().size();
  int64_t start = nowMs();
  startLine(p, "R X:2 W !,\"[\",X,\"]\",$T\r");
  p.send("AB");
  ASSERT_TRUE(p.waitFor("[AB]0", kWaitMs, from)) << p.output().substr(from);
  int64_t took = nowMs() - start;
  EXPECT_GE(took, 1900);
  EXPECT_LT(took, 5000);
  ASSERT_TRUE(p.waitFor("\r\n>", kWaitMs, from));
  EXPECT_EQ(p.output().substr(from), "R X:2 W !,\"[\",X,\"]\",$T\r\nAB\r\n[AB]0\r\n>");
  p.send("H\r");
  EXPECT_TRUE(p.waitExit(kWaitMs));
}

TEST(TerminalRead, ACountedReadEndsByItself) {
  REQUIRE_INTERPRETER();
  // No Enter: the third key ends the read.
  size_t from = p.output().size();
  startLine(p, "R X#3 W \"[\",X,\"]\"\r");
  EXPECT_EQ(line(p, "ABC"), "ABC[ABC]\r\n>");
  EXPECT_EQ(p.output().substr(from), "R X#3 W \"[\",X,\"]\"\r\nABC[ABC]\r\n>");
  p.send("H\r");
  EXPECT_TRUE(p.waitExit(kWaitMs));
}

TEST(TerminalRead, ReadStarTakesAControlKeyAsItsCode) {
  REQUIRE_INTERPRETER();
  // Ctrl-C, which breaks between commands, is only a key to READ *.
  size_t from = p.output().size();
  startLine(p, "R *X W \"[\",X,\"]\"\r");
  p.send("\x03");
  ASSERT_TRUE(p.waitFor("\r\n>", kWaitMs, from)) << p.output().substr(from);
  EXPECT_EQ(p.output().substr(from), "R *X W \"[\",X,\"]\"\r\n[3]\r\n>");
  p.send("H\r");
  EXPECT_TRUE(p.waitExit(kWaitMs));
}

TEST(TerminalRead, CtrlSHoldsOutputUntilAKey) {
  REQUIRE_INTERPRETER();
  size_t from = p.output().size();
  p.send("W \"A\" H 1 W \"B\",!\r");
  ASSERT_TRUE(p.waitFor("\r\nA", kWaitMs, from));
  p.send("\x13");  // typed during the HANG: the next poll pauses
  p.drain(2500);
  EXPECT_EQ(p.output().find('B', from + 20), std::string::npos) << p.output().substr(from);
  p.send("x");  // any key resumes, and is consumed
  ASSERT_TRUE(p.waitFor("\r\n>", kWaitMs, from)) << p.output().substr(from);
  EXPECT_EQ(p.output().substr(from), "W \"A\" H 1 W \"B\",!\r\nAB\r\n\r\n>");
  p.send("H\r");
  EXPECT_TRUE(p.waitExit(kWaitMs));
}

TEST(TerminalRead, CtrlPEchoesTheConsoleIntoPrinterTxt) {
  REQUIRE_INTERPRETER();
  line(p, "\x10W \"ECHOED\"\r");
  line(p, "\x10W \"NOT\"\r");
  p.send("H\r");
  ASSERT_TRUE(p.waitExit(kWaitMs));
  EXPECT_EQ(wd.read("PRINTER.TXT"), "W \"ECHOED\"\r\nECHOED\r\n>");
}

}  // namespace
}  // namespace tessera
