// The interpreter on a terminal: raw mode, its own echo, the line editor's
// keys, Ctrl-C at the prompt and before start-up, and the terminal put back
// at every exit.  Skipped while the interpreter is not built.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pty_harness.h"
#include "support/workdir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::PtyProcess;
using testing::Workdir;

constexpr int kWaitMs = 5000;




#define REQUIRE_INTERPRETER(prompt)                                                \
  if (!testing::interpreterBuilt(prompt)) GTEST_SKIP() << "the interpreter is not built yet"; \
  Workdir wd;                                                                      \
  ASSERT_EQ(wd.install(prompt), "")

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

PtyProcess::Options options(const std::string& exe, const std::string& cwd) {
  PtyProcess::Options o;
  o.exe = exe;
  o.cwd = cwd;
  return o;
}

// Starts a prompting interpreter and waits for its first prompt.
struct Session {
  PtyProcess p;
  explicit Session(const std::string& exe, const std::string& cwd) : p(options(exe, cwd)) {}
  bool prompted() { return p.started() && p.waitFor(">", kWaitMs); }
  // Types a line's keys and waits for the next prompt after them.
  std::string line(const std::string& keys) {
    size_t from = p.output().size();
    p.send(keys);
    p.waitFor("\r\n>", kWaitMs, from);
    return p.output().substr(from);
  }
};

TEST(Terminal, RawModeAndTheInterpretersOwnEcho) {
  REQUIRE_INTERPRETER(true);
  Session s(wd.exe(), wd.dir.string());
  ASSERT_TRUE(s.prompted()) << s.p.output();
  termios t = s.p.settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  // Typed all at once: every key reaches the line, echoed exactly once.
  std::string out = s.line("W 1+1\r");
  EXPECT_EQ(out, "W 1+1\r\n2\r\n>") ;
  EXPECT_EQ(count(s.p.output(), "W 1+1"), 1);
  // Typed one key at a time.
  size_t from = s.p.output().size();
  for (char c : std::string("W 3*3\r")) {
    s.p.send(std::string(1, c));
    s.p.drain(20);
  }
  ASSERT_TRUE(s.p.waitFor("\r\n>", kWaitMs, from));
  EXPECT_EQ(s.p.output().substr(from), "W 3*3\r\n9\r\n>");
  // Arrow keys are dropped, not taken as text.
  EXPECT_EQ(s.line("W \x1b[A\x1b[D" "4\r"), "W 4\r\n4\r\n>");
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs));
}

TEST(Terminal, BackspaceAndCtrlXEditTheLine) {
  REQUIRE_INTERPRETER(true);
  Session s(wd.exe(), wd.dir.string());
  ASSERT_TRUE(s.prompted()) << s.p.output();
  EXPECT_EQ(s.line("W 12\b3\r"), "W 12\b \b3\r\n13\r\n>");
  EXPECT_EQ(s.line("W 1\x7f" "5\r"), "W 1\b \b5\r\n5\r\n>");
  std::string out = s.line("W 99\x18W 6\r");
  EXPECT_EQ(out, "W 99\b \b\b \b\b \b\b \bW 6\r\n6\r\n>");
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs));
}

TEST(Terminal, CtrlCAtThePromptAbandonsTheLine) {
  REQUIRE_INTERPRETER(true);
  Session s(wd.exe(), wd.dir.string());
  ASSERT_TRUE(s.prompted()) << s.p.output();
  size_t from = s.p.output().size();
  s.p.send("W 7\x03");
  ASSERT_TRUE(s.p.waitFor(">", kWaitMs, from + 3)) << s.p.output();
  s.p.drain(100);
  // The echo, then a new line and the prompt; the line did not run.
  EXPECT_EQ(s.p.output().substr(from), "W 7\r\n\r\n>");
  EXPECT_EQ(s.line("W 8\r"), "W 8\r\n8\r\n>");
  s.p.send("H\r");
  EXPECT_TRUE(s.p.waitExit(kWaitMs));
}

TEST(Terminal, CtrlCBeforeStartUpCancelsTheStartUpLine) {
  REQUIRE_INTERPRETER(false);  // the start-up flag as built: run the start-up line
  PtyProcess::Options o = options(wd.exe(), wd.dir.string());
  o.rawTerminal = true;
  o.typedAhead = "\x03";
  PtyProcess p(o);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.waitFor(">", kWaitMs)) << p.output();
  EXPECT_EQ(p.output().rfind("Tessera", 0), 0u) << p.output();  // the banner first
  size_t from = p.output().size();
  p.send("W 5\r");
  EXPECT_TRUE(p.waitFor("5\r\n>", kWaitMs, from)) << p.output();
  p.send("H\r");
  EXPECT_TRUE(p.waitExit(kWaitMs));
}

TEST(Terminal, SettingsAreRestoredAtEveryExit) {
  REQUIRE_INTERPRETER(true);
  struct Ending {
    const char* what;
    int signal;  // 0: HALT typed
  } endings[] = {{"HALT", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const Ending& e : endings) {
    Session s(wd.exe(), wd.dir.string());
    termios before = s.p.settings();
    ASSERT_TRUE(s.prompted()) << e.what << s.p.output();
    if (e.signal)
      kill(s.p.pid(), e.signal);
    else
      s.p.send("H\r");
    ASSERT_TRUE(s.p.waitExit(kWaitMs)) << e.what;
    EXPECT_TRUE(WIFEXITED(s.p.status()) && WEXITSTATUS(s.p.status()) == 0) << e.what;
    termios after = s.p.settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << e.what;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << e.what;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << e.what;
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]) << e.what;
  }
}

}  // namespace
}  // namespace tessera
