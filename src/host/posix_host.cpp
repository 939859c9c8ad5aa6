// The POSIX host: wires the console, the drive directories, the printer
// file, the serial path and the clocks together.
#include "host/posix_host.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix_signals.h"

namespace tessera {

namespace {

// Routes the host's calls to POSIX descriptors: keys and output go through two console objects on
// descriptors 0 and 1, file calls through files_, and printer and serial bytes to paths in cwd_
// opened on first use. Printer bytes gather in printerBuf_ and leave together with the console
// output, since consoleFlush empties both. Waiting for a key and sleeping flush first, so pending
// output is sent before the host blocks. An end signal cuts a sleep short through the flag and the
// self-pipe.
constexpr size_t kPrinterChunk = 4096;
constexpr int kSerialWriteWaitMs = 1000;

// The working directory as an absolute path ("." when it cannot be named).
std::string currentDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

PosixHost* gLive = nullptr;  // the host whose output an exit() still flushes

void flushAtExit() {
  if (gLive) gLive->consoleFlush();
}

}  // namespace

// cwd_ is declared before files_ and so is built first; swapping the two members would pass files_
// an unbuilt string.
PosixHost::PosixHost() : cwd_(currentDirectory()), files_(cwd_) {
  // The handlers stand before in_.init puts a terminal into raw mode, so a signal from then on can
  // restore it.
  installSignalHandlers();
  endFlag = endSignalFlag();
  in_.init(0);
  out_.init(1);
  static bool registered = false;
  // Exit functions run in reverse order of registration, so this flush runs before the terminal
  // restoration registered by installSignalHandlers.
  if (!registered) std::atexit(flushAtExit);
  registered = true;
  gLive = this;
}

PosixHost::~PosixHost() {
  // A newer host may have taken over gLive; only the current one clears it, so that flushAtExit
  // never reaches a destroyed object.
  if (gLive == this) gLive = nullptr;
  // Must precede the close below, because it also writes out printerBuf_.
  consoleFlush();
  if (printerFd_ >= 0) close(printerFd_);
  if (serialFd_ >= 0) {
    // The settings are put back while the descriptor is still open, and the table slot is freed
    // before the number can be reused.
    releaseTerminal(serialFd_);
    close(serialFd_);
  }
  in_.restore();
}

// ---- console ----

int PosixHost::pollKey() { return in_.poll(); }

int PosixHost::waitKey(int64_t timeoutMs) {
  consoleFlush();
  return in_.wait(timeoutMs);
}

bool PosixHost::keyWaiting() {
  consoleFlush();
  return in_.waiting();
}

void PosixHost::consoleWrite(uint8_t c) { out_.put(c); }

void PosixHost::consoleFlush() {
  out_.flush();
  flushPrinter();
}

bool PosixHost::interactive() const { return in_.terminal(); }

// ---- printer ----

void PosixHost::printerWrite(uint8_t c) {
  printerBuf_.push_back(static_cast<char>(c));
  if (printerBuf_.size() >= kPrinterChunk) flushPrinter();
}

// Appends the buffered printer bytes to PRINTER.TXT (dropped when it
// cannot be written).
void PosixHost::flushPrinter() {
  if (printerBuf_.empty()) return;
  // A failed open leaves printerFd_ negative, so the next flush with bytes tries again.
  if (printerFd_ < 0)
    printerFd_ = open((cwd_ + "/PRINTER.TXT").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (printerFd_ >= 0)
    writeAll(printerFd_, reinterpret_cast<const uint8_t*>(printerBuf_.data()), printerBuf_.size());
  // Cleared even after a failure, so an unwritable file cannot make the buffer grow.
  printerBuf_.clear();
}

// ---- serial line ----

// Opens COM1 on first use; a terminal there is put into raw mode.
bool PosixHost::openSerial() {
  if (serialFd_ >= 0) return true;
  // One failed open is final: later writes are dropped and reads find nothing, without another
  // open.
  if (serialTried_) return false;
  serialTried_ = true;
  serialFd_ = open((cwd_ + "/COM1").c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (serialFd_ < 0) return false;
  termios t;
  if (isatty(serialFd_) && tcgetattr(serialFd_, &t) == 0) {
    // Takes the settings before cfmakeraw changes them.
    rememberTerminal(serialFd_, t);
    cfmakeraw(&t);
    // With both values 0 a read returns at once, even with no byte there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(serialFd_, TCSANOW, &t);
  }
  return true;
}

void PosixHost::serialWrite(uint8_t c) {
  if (!openSerial()) return;
  for (;;) {
    ssize_t r = write(serialFd_, &c, 1);
    if (r == 1) return;
    if (r < 0 && errno == EINTR && !endSignalled()) continue;
    if (r < 0 && errno == EAGAIN) {
      pollfd p = {serialFd_, POLLOUT, 0};
      // Waits up to one second for room, then tries again; a timeout or an interrupted poll gives
      // the byte up.
      if (::poll(&p, 1, kSerialWriteWaitMs) > 0) continue;
    }
    return;  // the line does not take it: the byte is lost
  }
}

bool PosixHost::serialReady() {
  if (serialAhead_ >= 0) return true;
  if (!openSerial()) return false;
  uint8_t c;
  ssize_t r = read(serialFd_, &c, 1);
  // Bytes are 0 to 255, so -1 can mark the slot as empty; end of file or an error leaves it so.
  if (r == 1) serialAhead_ = c;
  return serialAhead_ >= 0;
}

int PosixHost::serialRead() {
  if (!serialReady()) return kNoKey;
  int c = serialAhead_;
  serialAhead_ = -1;
  return c;
}

// ---- files ----

int PosixHost::fileOpen(int drive, const std::string& name) { return files_.open(drive, name); }
int PosixHost::fileCreate(int drive, const std::string& name) { return files_.create(drive, name); }
int64_t PosixHost::fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) {
  return files_.read(h, offset, buf, n);
}
bool PosixHost::fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) {
  return files_.write(h, offset, buf, n);
}
int64_t PosixHost::fileSize(int h) { return files_.size(h); }
bool PosixHost::fileTruncate(int h, uint64_t size) { return files_.truncate(h, size); }
void PosixHost::fileSync(int h) { files_.sync(h); }
void PosixHost::fileClose(int h) { files_.close(h); }
bool PosixHost::fileDelete(int drive, const std::string& name) { return files_.remove(drive, name); }
bool PosixHost::fileExists(int drive, const std::string& name) { return files_.exists(drive, name); }
std::vector<std::string> PosixHost::listFiles(int drive) { return files_.list(drive); }

// ---- clocks ----

int64_t PosixHost::monotonicMs() { return monotonicNowMs(); }

LocalTime PosixHost::localTime() {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void PosixHost::sleepMs(int64_t ms) {
  consoleFlush();
  int64_t deadline = monotonicNowMs() + (ms < 0 ? 0 : ms);
  while (!endSignalled()) {
    // Recomputed on each pass, so an interrupted or capped poll does not change the total:
    // 2,500,000 ms takes polls of 1,000,000, 1,000,000 and 500,000.
    int64_t left = deadline - monotonicNowMs();
    if (left <= 0) return;
    // The self-pipe ends the poll early; without a pipe the count is 0 and poll only sleeps.
    pollfd p = {wakeFd(), POLLIN, 0};
    ::poll(&p, wakeFd() >= 0 ? 1 : 0, left > 1000000 ? 1000000 : static_cast<int>(left));
  }
}

bool PosixHost::endRequested() { return endSignalled(); }

}  // namespace tessera
