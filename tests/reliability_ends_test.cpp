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

#include "support/pty_harness.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(TESSERA_BINARY_DIR) + "/bin";
constexpr int kWaitMs = 20000;

// Runs a shell command; its exit status, stdout in *out.
int shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return -1;
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  int st = pclose(f);
  if (out) *out = s;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string q(const std::string& s) { return "'" + s + "'"; }

// A working directory with the interpreter (prompting) and a global file.
struct Workspace {
  fs::path dir;
  explicit Workspace(int freeBlocks) {
    std::string tmpl = (fs::temp_directory_path() / "tessera-ends-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    fs::copy_file(kBin + "/tessera", exe());
    shell(q(kBin + "/tessera-config") + " " + q(exe()) + " startup-flag=0");
    shell(q(kBin + "/tessera-gdb") + " create " + q(globals()) + " " + std::to_string(freeBlocks));
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string exe() const { return (dir / "tessera").string(); }
  std::string globals() const { return (dir / "GLOBALS.DAT").string(); }
  uintmax_t globalsSize() const { return fs::file_size(globals()); }
  int gdb(const std::string& args, std::string* out) const { return shell(q(kBin + "/tessera-gdb") + " " + args, out); }
  // Nodes in the file per tessera-gdb export, -1 when it fails.
  int exportedNodes(const std::string& file) const {
    std::string out;
    if (gdb("export " + q(file), &out) != 0) return -1;
    int lines = 0;
    for (char c : out) lines += c == '\n';
    return lines - 2;
  }
};

// The interpreter on pipes: keys in, screen out.
class PipedRun {
 public:
  explicit PipedRun(const Workspace& w) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (chdir(w.dir.c_str()) != 0) _exit(126);
      execl(w.exe().c_str(), "tessera", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~PipedRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  pid_t pid() const { return pid_; }
  void send(const std::string& s) { [[maybe_unused]] ssize_t n = write(in_, s.data(), s.size()); }
  void closeInput() {
    close(in_);
    in_ = -1;
  }
  // Reads until `needle` appears; false on timeout or end of output.
  bool waitFor(const std::string& needle, int ms = kWaitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (screen_.find(needle) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !readSome(left)) return false;
    }
    return true;
  }
  // Waits for the end; the exit status, or -1 (timeout or a signal).
  int waitExit(int ms = kWaitMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int st = 0;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      readSome(10);
    }
    exited_ = true;
    while (readSome(10)) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  const std::string& screen() const { return screen_; }

 private:
  bool readSome(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  std::string screen_;
};

bool built() {
  return fs::exists(kBin + "/tessera") && fs::exists(kBin + "/tessera-config") && fs::exists(kBin + "/tessera-gdb");
}

// 300 nodes in about 25 blocks: all of them stay cached, nothing written.
const char kPopulate[] = "F I=1:1:300 S ^G(I)=$J(I,50)\nW \"rea\"_\"dy\",!\n";

// After an orderly end: the file is sound and holds every node.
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
