// Running the built programs on pipes, in a working directory of their own
// with a global file: the helpers of the tests that end, kill and recover
// the interpreter as a process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tessera::testing::piped {

namespace fs = std::filesystem;

inline const std::string kBin = std::string(TESSERA_BINARY_DIR) + "/bin";
inline constexpr int kWaitMs = 20000;

// Runs a shell command; its exit status, stdout in *out.
inline int shell(const std::string& cmd, std::string* out = nullptr) {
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

// Writes all of s to fd; false when the other end is gone.
inline bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

inline std::string q(const std::string& s) { return "'" + s + "'"; }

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
  // Runs the workspace's interpreter in `cwd` (default: the workspace).
  explicit PipedRun(const Workspace& w, const std::string& cwd = "") {
    std::string where = cwd.empty() ? w.dir.string() : cwd;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (chdir(where.c_str()) != 0) _exit(126);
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
  int inputFd() const { return in_; }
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

inline bool built() {
  return fs::exists(kBin + "/tessera") && fs::exists(kBin + "/tessera-config") && fs::exists(kBin + "/tessera-gdb");
}

// 300 nodes in about 25 blocks: all of them stay cached, nothing written.
const char kPopulate[] = "F I=1:1:300 S ^G(I)=$J(I,50)\nW \"rea\"_\"dy\",!\n";

// After an orderly end: the file is sound and holds every node.
}  // namespace tessera::testing::piped
