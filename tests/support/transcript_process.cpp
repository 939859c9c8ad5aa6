// Running programs with captured output, and scratch directories.
#include "support/transcript_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace transcript {

namespace {

// The child's side after fork: redirect, change directory, exec.  Reports an
// exec failure through `errFd` and never returns.
[[noreturn]] void child(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::string& stdinPath, int outFd, int errFd, int reportFd) {
  int in = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
      (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) {
    int e = errno;
    (void)!::write(reportFd, &e, sizeof e);
    ::_exit(127);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  int e = errno;
  (void)!::write(reportFd, &e, sizeof e);
  ::_exit(127);
}

// Reads what is waiting on `fd` into `into`; false at end of file.
bool drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Collects both outputs until they close, the time runs out or the output
// limit is passed; kills the child in the last two cases.
void collect(pid_t pid, int outFd, int errFd, int timeoutMs, size_t maxOutput,
             ProcessResult& r) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      r.timedOut = true;
      break;
    }
    pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
    int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (outOpen && fds[0].revents) outOpen = drain(outFd, r.out);
    if (errOpen && fds[1].revents) errOpen = drain(errFd, r.err);
    if (r.out.size() + r.err.size() > maxOutput) {
      r.outputCapped = true;
      break;
    }
  }
  if (r.timedOut || r.outputCapped) ::kill(pid, SIGKILL);
}

}  // namespace

// Runs a program with captured output and a time limit.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdinPath, int timeoutMs, size_t maxOutput) {
  ProcessResult r;
  int out[2], err[2], report[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return r;
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    return r;
  }
  pid_t pid = ::fork();
  if (pid == 0) child(argv, cwd, stdinPath, out[1], err[1], report[1]);
  ::close(out[1]), ::close(err[1]), ::close(report[1]);
  if (pid < 0) {
    ::close(out[0]), ::close(err[0]), ::close(report[0]);
    return r;
  }
  int childErrno = 0;
  r.started = ::read(report[0], &childErrno, sizeof childErrno) != sizeof childErrno;
  ::close(report[0]);
  if (r.started) collect(pid, out[0], err[0], timeoutMs, maxOutput, r);
  else r.err = std::string("cannot run ") + argv[0] + ": " + std::strerror(childErrno);
  ::close(out[0]), ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// How a run ended, in words.
std::string describeEnd(const ProcessResult& r, int timeoutMs) {
  if (!r.started) return "could not be started";
  if (r.timedOut) return "timed out after " + std::to_string(timeoutMs / 1000) + " s and was killed";
  if (r.outputCapped) return "wrote too much output and was killed";
  if (r.signal) {
    const char* name = ::strsignal(r.signal);
    return "killed by signal " + std::to_string(r.signal) + " (" + (name ? name : "?") + ")";
  }
  return "exit status " + std::to_string(r.exitCode);
}

// Makes a fresh scratch directory.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
}

// Removes the scratch directory with its contents.
TempDir::~TempDir() {
  if (path_.empty() || std::getenv("TESSERA_KEEP_TEMP")) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Reads a whole file.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

// Writes a whole file, creating its directory.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace transcript
