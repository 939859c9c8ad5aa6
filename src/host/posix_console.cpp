// Console input and output on the POSIX descriptors.
#include "host/posix_console.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"
#include "host/posix_signals.h"

namespace tessera {

namespace {

constexpr int kEscWaitMs = 25;  // how long the rest of a key sequence may take
constexpr int kMaxSequence = 32;
constexpr int64_t kFlushEveryMs = 40;

// Milliseconds left until `deadline` (< 0 deadline: no limit).
int remainingMs(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - monotonicNowMs();
  if (left < 0) left = 0;
  return left > 1000000000 ? 1000000000 : static_cast<int>(left);
}

int64_t deadlineAfter(int64_t timeoutMs) {
  return timeoutMs < 0 ? -1 : monotonicNowMs() + timeoutMs;
}

}  // namespace

int64_t monotonicNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) {
      if (endSignalled()) return false;
      continue;
    }
    if (r < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd(), POLLIN, 0}};
      if (::poll(fds, wakeFd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return false;
      if (endSignalled()) return false;
      continue;
    }
    return false;
  }
  return true;
}

// ---- input ----

void ConsoleInput::init(int fd) {
  fd_ = fd;
  termios t;
  terminal_ = isatty(fd) && tcgetattr(fd, &t) == 0;
  if (!terminal_) return;
  rememberTerminal(fd, t);
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);  // TCSANOW keeps keys typed ahead
}

void ConsoleInput::restore() {
  if (terminal_) releaseTerminal(fd_);
}

// Makes bytes available: 1 when some are, 0 on timeout, -1 at the end of
// input, -2 when an end was asked for.
int ConsoleInput::fill(int timeoutMs) {
  if (head_ < tail_) return 1;
  if (eof_) return -1;
  int64_t deadline = deadlineAfter(timeoutMs);
  for (;;) {
    if (endSignalled()) return -2;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    int r = ::poll(fds, wakeFd() >= 0 ? 2 : 1, remainingMs(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      eof_ = true;
      return -1;
    }
    if (endSignalled()) return -2;
    if (r == 0) return 0;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      if (remainingMs(deadline) == 0) return 0;
      continue;
    }
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n > 0) {
      head_ = 0;
      tail_ = static_cast<size_t>(n);
      return 1;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    eof_ = true;  // end of file, or a terminal that hung up
    return -1;
  }
}

// One byte within timeoutMs: the byte, kNoKey or kKeyEof.
int ConsoleInput::nextByte(int timeoutMs) {
  int r = fill(timeoutMs);
  if (r == 1) return buf_[head_++];
  return r == 0 ? kNoKey : kKeyEof;
}

// Reads and drops the rest of a key sequence whose second byte is c.
void ConsoleInput::dropSequence(int c) {
  if (c == 'O') {
    nextByte(kEscWaitMs);
    return;
  }
  int b = nextByte(kEscWaitMs);
  if (b == '[') {  // ESC [ [ x: the Linux console's function keys
    nextByte(kEscWaitMs);
    return;
  }
  for (int i = 0; i < kMaxSequence && b >= 0; ++i) {
    if (b >= 0x40 && b <= 0x7E) return;  // the final byte
    b = nextByte(kEscWaitMs);
  }
}

// A terminal key: special-key sequences are dropped.
int ConsoleInput::terminalKey(int timeoutMs) {
  int64_t deadline = deadlineAfter(timeoutMs);
  for (;;) {
    int c = nextByte(remainingMs(deadline));
    if (c != 27) return c;
    int n = nextByte(kEscWaitMs);
    if (n < 0) return 27;
    if (n != '[' && n != 'O') {
      --head_;  // an ESC followed by a plain key: both are keys
      return 27;
    }
    dropSequence(n);
  }
}

// A pipe key: LF and CR LF become CR.
int ConsoleInput::pipeKey(int timeoutMs) {
  int64_t deadline = deadlineAfter(timeoutMs);
  for (;;) {
    int c = nextByte(remainingMs(deadline));
    if (c < 0) return c;
    bool dropLf = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    if (dropLf) continue;
    return c == '\n' ? '\r' : c;
  }
}

// The next key of either kind of console.
int ConsoleInput::key(int timeoutMs) { return terminal_ ? terminalKey(timeoutMs) : pipeKey(timeoutMs); }

int ConsoleInput::poll() {
  if (!terminal_) return kNoKey;
  // With nothing buffered the terminal is asked at most once a millisecond:
  // a system call between every two commands or characters written costs
  // more than most commands, and a key typed is still seen within a
  // millisecond.
  if (head_ == tail_) {
    int64_t now = monotonicNowMs();
    if (now == lastPollMs_) return kNoKey;
    lastPollMs_ = now;
  }
  int k = key(0);
  return k < 0 ? kNoKey : k;
}

int ConsoleInput::wait(int64_t timeoutMs) {
  if (timeoutMs > 1000000000) timeoutMs = 1000000000;
  return key(static_cast<int>(timeoutMs));
}

bool ConsoleInput::waiting() {
  // A short wait keeps a loop that waits for a key from spinning the CPU.
  return fill(1) != 0;
}

// ---- output ----

void ConsoleOutput::put(uint8_t c) {
  buf_[n_++] = c;
  if (n_ == sizeof buf_ || monotonicNowMs() - lastFlushMs_ >= kFlushEveryMs) flush();
}

void ConsoleOutput::flush() {
  lastFlushMs_ = monotonicNowMs();
  if (n_ == 0) return;
  size_t n = n_;
  n_ = 0;
  if (!writeAll(fd_, buf_, n) && (errno == EPIPE || errno == EIO)) requestEnd();
}

}  // namespace tessera
