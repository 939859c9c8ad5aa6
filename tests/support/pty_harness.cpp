// The pseudo-terminal harness.
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tessera::testing {

namespace {

// Runs a program as a child on a pseudo-terminal, feeds it input and gathers what it prints. The
// constructor opens the terminal pair and forks; after that waitFor, drain and waitExit all
// collect output through readSome into out_. Their deadlines use the monotonic clock, so a change
// of the system time can't stretch or cut a wait.
int64_t nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

PtyProcess::PtyProcess(const Options& o) {
  termios raw;
  termios* initial = nullptr;
  if (o.rawTerminal) {
    cfmakeraw(&raw);
    initial = &raw;
  }
  winsize ws{25, 80, 0, 0};
  if (openpty(&master_, &slave_, nullptr, initial, &ws) != 0) return;
  // Both descriptors close in the child at exec. The copies dup2 makes on 0 to 2 don't inherit the
  // flag and stay open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Written before the fork, so the input is already waiting when the program starts.
  if (!o.typedAhead.empty()) send(o.typedAhead);
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so this must precede TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    execl(o.exe.c_str(), o.exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Once waitExit has reaped the child its pid may be reused, so it must not be signalled again.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = write(master_, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p = {master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

// Appends output that arrives within timeoutMs; false when none did.
bool PtyProcess::readSome(int timeoutMs) {
  pollfd p = {master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t r = read(master_, buf, sizeof buf);
  if (r <= 0) return false;
  out_.append(buf, static_cast<size_t>(r));
  return true;
}

bool PtyProcess::waitFor(const std::string& needle, int timeoutMs, size_t from) {
  int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    // Searches everything gathered since `from`, so text split over several reads is still found.
    if (out_.size() >= from && out_.find(needle, from) != std::string::npos) return true;
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    readSome(static_cast<int>(left < 50 ? left : 50));
  }
}

void PtyProcess::drain(int ms) {
  int64_t deadline = nowMs() + ms;
  while (nowMs() < deadline) readSome(static_cast<int>(deadline - nowMs()));
}

bool PtyProcess::waitExit(int timeoutMs) {
  if (pid_ <= 0) return false;
  int64_t deadline = nowMs() + timeoutMs;
  while (!exited_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (nowMs() >= deadline) return false;
    // Keeps reading while waiting, as a child blocked on a full terminal buffer would never exit.
    readSome(10);
  }
  // Output written just before the exit can still be in the terminal.
  while (readSome(0)) {
  }
  return true;
}

termios PtyProcess::settings() const {
  termios t{};
  // Settings belong to the terminal, so the parent's own slave descriptor shows changes the child
  // made, even after it has exited.
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace tessera::testing
