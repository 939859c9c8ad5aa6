// The console of the POSIX host: keys from stdin, output to stdout.
//
// stdin a terminal: raw mode (no echo, no line buffering, no signal or flow
// control keys, CR not translated), so Ctrl-C, Ctrl-S and Ctrl-P arrive as
// bytes 3, 19 and 16 and Enter as CR.  The sequences that special keys send
// (ESC [ parameters final-byte, ESC O x) are read and dropped; an ESC with
// nothing after it is the key ESC.
// stdin not a terminal: its bytes are keys for waiting reads only; polls see
// no key.  LF and CR LF become CR.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace tessera {

class ConsoleInput {
 public:
  // Takes descriptor fd; puts a terminal into raw mode.
  void init(int fd);
  // Puts a terminal back as it was.
  void restore();
  bool terminal() const { return terminal_; }

  // Next key without waiting (kNoKey when none, always kNoKey for a pipe).
  int poll();
  // Next key within timeoutMs (< 0: no limit): the key, kNoKey on timeout,
  // kKeyEof at the end of input or when an end was asked for.
  int wait(int64_t timeoutMs);
  // True when a key could be read now (for a pipe: also at its end).
  bool waiting();
  // True when bytes read from the console wait in the buffer.
  bool buffered() const { return head_ < tail_; }

 private:
  int fill(int timeoutMs);
  int nextByte(int timeoutMs);
  int terminalKey(int timeoutMs);
  int pipeKey(int timeoutMs);
  int key(int timeoutMs);
  void dropSequence(int c);

  int fd_ = 0;
  bool terminal_ = false;
  bool eof_ = false;
  bool afterCr_ = false;  // pipe: the last byte was CR (a following LF is dropped)
  uint8_t buf_[512];
  size_t head_ = 0, tail_ = 0;
  int64_t lastPollMs_ = -1;  // when the terminal was last asked by poll()
};

// Buffered console output, written byte for byte.
class ConsoleOutput {
 public:
  void init(int fd) { fd_ = fd; }
  void put(uint8_t c);
  void flush();

 private:
  int fd_ = 1;
  uint8_t buf_[4096];
  size_t n_ = 0;
  int64_t lastFlushMs_ = 0;
};

// Milliseconds of the monotonic clock.
int64_t monotonicNowMs();
// Writes all n bytes to fd, waiting while it is full; false when it failed
// (or an end was asked for while it was blocked).
bool writeAll(int fd, const uint8_t* p, size_t n);

}  // namespace tessera
