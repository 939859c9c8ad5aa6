// Signal handlers, the self-pipe and the table of terminals to restore.
#include "host/posix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessera {

namespace {

volatile sig_atomic_t gEnd = 0;
int gPipe[2] = {-1, -1};
bool gInstalled = false;

struct SavedTerminal {
  volatile sig_atomic_t used;
  int fd;
  termios settings;
};
constexpr int kMaxTerminals = 4;
SavedTerminal gTerminals[kMaxTerminals];

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction gPrevious[NSIG];

// An end signal: set the flag and wake any wait.
void onEndSignal(int) {
  int saved = errno;
  gEnd = 1;
  if (gPipe[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t r = write(gPipe[1], &c, 1);
  }
  errno = saved;
}

// A fatal signal: restore the terminals, then let the previous action run.
void onFatalSignal(int sig) {
  restoreTerminals();
  sigaction(sig, &gPrevious[sig], nullptr);
  // A fault re-executes the faulting instruction on return and so reaches
  // the previous action; other signals are raised again.
  if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

void atExitRestore() { restoreTerminals(); }

}  // namespace

void installSignalHandlers() {
  if (gInstalled) return;
  gInstalled = true;
  if (pipe(gPipe) == 0) {
    for (int fd : gPipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onEndSignal;  // no SA_RESTART: blocking calls return EINTR
  for (int s : kEndSignals) sigaction(s, &sa, nullptr);
  sa.sa_handler = onFatalSignal;
  for (int s : kFatalSignals) sigaction(s, &sa, &gPrevious[s]);
  signal(SIGPIPE, SIG_IGN);  // a closed output is an error return, not death
  std::atexit(atExitRestore);
}

bool endSignalled() { return gEnd != 0; }

const volatile sig_atomic_t* endSignalFlag() { return &gEnd; }

void requestEnd() { onEndSignal(0); }

int wakeFd() { return gPipe[0]; }

void rememberTerminal(int fd, const termios& saved) {
  for (auto& t : gTerminals)
    if (!t.used) {
      t.fd = fd;
      t.settings = saved;
      t.used = 1;
      return;
    }
}

void restoreTerminals() {
  for (auto& t : gTerminals)
    if (t.used) tcsetattr(t.fd, TCSANOW, &t.settings);
}

void releaseTerminal(int fd) {
  for (auto& t : gTerminals)
    if (t.used && t.fd == fd) {
      tcsetattr(t.fd, TCSANOW, &t.settings);
      t.used = 0;
    }
}

}  // namespace tessera
