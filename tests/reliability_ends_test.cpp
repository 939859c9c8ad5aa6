// How the interpreter ends with changed global blocks still cached: the end
// of piped input, SIGTERM and SIGHUP (piped and on a terminal) write every
// changed block back and put the terminal back; a kill -9 in the middle of
// a long load leaves a file that tessera-gdb check reports and repair
// recovers from.  Skipped while the programs are not built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/piped_run.h"
#include "support/pty_harness.h"

namespace tessera {
namespace {

using namespace testing::piped;

void expectAllWritten(const Workspace& w, const std::string& what) {
  std::string out;
  EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 0) << what << ": " << out;
  EXPECT_EQ(w.exportedNodes(w.globals()), 300) << what;
}

TEST(OrderlyEnds, EndOfInputAndSignalsWriteEveryChangedBlock) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  struct Ending {
    const char* what;
    int signal;  // 0: the input ends
    bool busy;   // the signal arrives while a command runs, not at the prompt
  } endings[] = {{"end of input", 0, false},    {"SIGTERM at the prompt", SIGTERM, false},
                 {"SIGHUP at the prompt", SIGHUP, false}, {"SIGTERM while running", SIGTERM, true},
                 {"SIGHUP while running", SIGHUP, true}};
  for (const Ending& e : endings) {
    Workspace w(400);
    PipedRun r(w);
    r.send(kPopulate);
    ASSERT_TRUE(r.waitFor("ready")) << e.what << r.screen();
    EXPECT_EQ(w.globalsSize(), 768u) << e.what << ": the changed blocks should still be cached";
    if (e.busy) {
      // The signal comes in the middle of stores into the same nodes.
      r.send("F I=1:1:100000000 S ^G(I#300+1)=$J(I,50) W:I#2000=0 \"(\"_I_\")\"\n");
      ASSERT_TRUE(r.waitFor("(10000)")) << e.what;
    }
    if (e.signal) {
      kill(r.pid(), e.signal);
    } else {
      r.closeInput();
    }
    EXPECT_EQ(r.waitExit(), 0) << e.what << r.screen();
    expectAllWritten(w, e.what);
  }
}

TEST(OrderlyEnds, SignalsOnATerminalRestoreItAndWriteEveryChangedBlock) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  for (int sig : {SIGTERM, SIGHUP}) {
    std::string what = sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    Workspace w(400);
    testing::PtyProcess::Options o;
    o.exe = w.exe();
    o.cwd = w.dir.string();
    testing::PtyProcess p(o);
    ASSERT_TRUE(p.started());
    termios before = p.settings();
    ASSERT_TRUE(p.waitFor(">", kWaitMs)) << p.output();
    // A terminal's keys typed while a line runs go to the polls: each
    // line is typed at its prompt.
    // The prompt makes a checkpoint: the changes are made by a line that
    // runs on until the signal comes.
    p.send("F I=1:1:150 S ^G(I)=$J(I,50)\r");
    ASSERT_TRUE(p.waitFor("\r\n>", kWaitMs, p.output().size())) << what << p.output();
    p.send("X \"F I=151:1:300 S ^G(I)=$J(I,50)\" W \"rea\"_\"dy\",! F  S X=1\r");
    ASSERT_TRUE(p.waitFor("ready", kWaitMs)) << what << p.output();
    kill(p.pid(), sig);
    ASSERT_TRUE(p.waitExit(kWaitMs)) << what;
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0) << what;
    termios after = p.settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << what;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << what;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << what;
    expectAllWritten(w, what);
  }
}

// A kill -9 while a long load evicts and writes blocks: the journal holds
// the old bytes of every block overwritten since the file was opened (the
// load is one line, so no checkpoint came).  check says a recovery is
// pending; recover puts the file back as it was opened, sound.
TEST(OrderlyEnds, KillNineInALongLoadIsRolledBack) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  Workspace w(6000);
  PipedRun r(w);
  r.send("F I=1:1:1000000 S ^L(I)=$J(I,40) W:I#2000=0 \"<\",I,\">\",$J(\"\",200),!\n");
  ASSERT_TRUE(r.waitFor("<20000>")) << r.screen().substr(0, 500);
  kill(r.pid(), SIGKILL);
  r.waitExit();
  std::string out;
  EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 1) << out;
  EXPECT_NE(out.find("recovery pending"), std::string::npos) << out;
  EXPECT_EQ(w.gdb("recover " + q(w.globals()), &out), 0) << out;
  EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 0) << out;
  EXPECT_EQ(w.globalsSize(), 768u);
  EXPECT_EQ(w.exportedNodes(w.globals()), 0);
  EXPECT_EQ(w.gdb("recover " + q(w.globals()), &out), 0) << "nothing left to do: " << out;
}

}  // namespace
}  // namespace tessera
