// The serial line end to end: the interpreter on a terminal, and COM1 a
// link to one side of a second pseudo-terminal pair whose other side the
// test holds.  WRITE to device 5 arrives there, a line sent from there is
// READ, a timed READ runs out, and Ctrl-G pass-through carries keys both
// ways.  Skipped while the interpreter is not built.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/pty_harness.h"
#include "support/workdir.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::PtyProcess;
using testing::Workdir;

constexpr int kWaitMs = 5000;

// The far end of the serial line: the master side of a pseudo-terminal
// whose slave COM1 points at.
class SerialPeer {
 public:
  SerialPeer() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios t;
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    name_ = ttyname(slave_);
  }
  ~SerialPeer() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  const std::string& slaveName() const { return name_; }
  void send(const std::string& s) { (void)!write(master_, s.data(), s.size()); }
  // Reads until `needle` has arrived; false on timeout.
  bool waitFor(const std::string& needle, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got_.find(needle) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) got_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& received() const { return got_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
  std::string got_;
};


void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(SerialLine, WriteReadTimeoutAndPassThroughOnAPseudoTerminalPair) {
  if (!testing::interpreterBuilt()) GTEST_SKIP() << "the interpreter is not built yet";
  Workdir wd("tessera-serial");
  ASSERT_EQ(wd.install(), "");
  std::string exe = wd.exe();
  SerialPeer peer;
  ASSERT_FALSE(peer.slaveName().empty());
  fs::create_symlink(peer.slaveName(), wd.dir / "COM1");

  PtyProcess::Options o;
  o.exe = exe;
  o.cwd = wd.dir.string();
  PtyProcess con(o);
  ASSERT_TRUE(con.started());
  ASSERT_TRUE(con.waitFor("\r\n>", kWaitMs)) << con.output();

  // WRITE to device 5 arrives at the other end.
  size_t from = con.output().size();
  con.send("O 5 U 5 W \"hello\",! U 0 W \"sent\"\r");
  EXPECT_TRUE(peer.waitFor("hello\r\n", kWaitMs)) << peer.received();
  ASSERT_TRUE(con.waitFor("sent\r\n>", kWaitMs, from)) << con.output();

  // A line sent from the other end is READ.
  from = con.output().size();
  con.send("U 5 R X:5 S T=$T U 0 W \"got:\",X,\" \",T\r");
  ASSERT_TRUE(con.waitFor("$T U 0 W \"got:\",X,\" \",T\r\n", kWaitMs, from)) << con.output();
  pause(300);
  peer.send("line\r\n");
  EXPECT_TRUE(con.waitFor("got:line 1\r\n>", kWaitMs, from)) << con.output();

  // A timed READ with nothing arriving runs out and clears $TEST.
  from = con.output().size();
  con.send("U 5 R Y:1 S T=$T U 0 W \"t:\",T,\"[\",Y,\"]\"\r");
  EXPECT_TRUE(con.waitFor("t:0[]\r\n>", kWaitMs, from)) << con.output();

  // Ctrl-G while a console READ waits: keys go to the line, received
  // characters come to the console, Ctrl-G again goes back to the READ.
  from = con.output().size();
  con.send("R Z W \"[\",Z,\"]\"\r");
  ASSERT_TRUE(con.waitFor("R Z W \"[\",Z,\"]\"\r\n", kWaitMs, from)) << con.output();
  pause(200);
  con.send("\x07");
  pause(200);
  con.send("ab");
  EXPECT_TRUE(peer.waitFor(std::string("\0ab", 3), kWaitMs)) << peer.received();
  size_t shown = con.output().size();
  peer.send("xy");
  EXPECT_TRUE(con.waitFor("xy", kWaitMs, shown)) << con.output();
  con.send("\x07");
  pause(200);
  con.send("done\r");
  EXPECT_TRUE(con.waitFor("[done]\r\n>", kWaitMs, from)) << con.output();

  con.send("H\r");
  EXPECT_TRUE(con.waitExit(kWaitMs));
}

}  // namespace
}  // namespace tessera
