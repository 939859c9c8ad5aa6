// A Host for tests: a scripted console, captured output, a temporary
// directory as the working directory (drive C; other drives are its
// one-letter subdirectories, created on demand), printer and serial line in
// memory, a fake clock that moves only when the interpreter sleeps or waits,
// and faults that can be injected into the file operations.
//
// Console keys arrive at fake-clock times.  Pipe-like (the default), polls
// see no key and LF or CR LF in the script becomes CR, as for a piped stdin;
// terminal-like, polls see the keys that have arrived.  When the script is
// used up the input is at its end (waits return kKeyEof), unless
// `silentAtEnd` is set: then timed waits just time out.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/drive_files.h"
#include "host/host.h"

namespace tessera {

class TestHost : public Host {
 public:
  explicit TestHost(bool terminalLike = false);
  ~TestHost() override;

  // ---- script and captures ----
  // Keys that have arrived by now (after those typed before).
  void type(const std::string& keys);
  // Keys that arrive when the fake clock reaches atMs.
  void typeAt(int64_t atMs, const std::string& keys);
  // Bytes that arrive on the serial line (now, or at atMs).
  void serialFeed(const std::string& bytes, int64_t atMs = -1);
  size_t keysLeft() const { return keys_.size(); }

  bool terminalLike;
  bool silentAtEnd = false;
  bool end = false;           // what endRequested reports
  int64_t now = 0;            // the fake monotonic clock, ms
  LocalTime time{2024, 1, 2, 3, 4, 5};
  std::string out;            // console output
  std::string printer;        // printer output
  std::string serialOut;      // serial output
  int flushes = 0;            // consoleFlush calls

  // ---- files ----
  const std::string& dir() const { return dir_; }
  // The host directory of a drive, created when missing.
  std::string driveDir(int drive);
  void writeFile(int drive, const std::string& name, const std::string& bytes);
  std::string readFile(int drive, const std::string& name) const;
  bool hostFileExists(int drive, const std::string& name) const;

  // Faults: the Nth operation of a kind (counted from 1) fails; diskFull
  // makes every create and every write that extends a file fail.
  // crashAtWrite: the process dies just before its Nth write (journal
  // writes counted): from then on no write, truncation, deletion or new
  // file reaches the disk, while the interpreter is told they worked, so
  // the drive directories hold what a kill at that moment leaves.
  // Journals have counters of their own (a journal write is not one of
  // `writes`), and crashAtWrite counts the writes of both kinds.
  struct Faults {
    int failOpenAt = 0, failCreateAt = 0, failReadAt = 0, failWriteAt = 0;
    int failJournalCreateAt = 0, failJournalWriteAt = 0;
    bool diskFull = false;
    bool readOnly = false;  // every write, truncation, deletion and new file fails
    int crashAtWrite = 0;
    bool crashed = false;
    int opens = 0, creates = 0, reads = 0, writes = 0, syncs = 0;
    int journalCreates = 0, journalWrites = 0;
  } faults;

  // ---- Host ----
  int pollKey() override;
  int waitKey(int64_t timeoutMs) override;
  bool keyWaiting() override;
  bool keyBuffered() override { return keyDue(); }
  void consoleWrite(uint8_t c) override { out.push_back(static_cast<char>(c)); }
  void consoleFlush() override { ++flushes; }
  bool interactive() const override { return terminalLike; }
  void printerWrite(uint8_t c) override { printer.push_back(static_cast<char>(c)); }
  void serialWrite(uint8_t c) override { serialOut.push_back(static_cast<char>(c)); }
  int serialRead() override;
  bool serialReady() override;
  int fileOpen(int drive, const std::string& name) override;
  int fileCreate(int drive, const std::string& name) override;
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override;
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override;
  int64_t fileSize(int h) override { return files_.size(h); }
  bool fileTruncate(int h, uint64_t size) override {
    return !faults.readOnly && (faults.crashed || files_.truncate(h, size));
  }
  void fileSync(int h) override { files_.sync(h); }
  bool fileSyncData(int h) override;
  void fileClose(int h) override;
  bool fileDelete(int drive, const std::string& name) override {
    return !faults.readOnly && (faults.crashed || files_.remove(drive, name));
  }
  bool keepsJournals() const override { return true; }
  int journalOpen(int drive, const std::string& name, bool create) override;
  bool journalExists(int drive, const std::string& name) override { return files_.journalExists(drive, name); }
  bool journalDelete(int drive, const std::string& name) override {
    return !faults.readOnly && (faults.crashed || files_.journalDelete(drive, name));
  }
  bool fileExists(int drive, const std::string& name) override { return files_.exists(drive, name); }
  std::vector<std::string> listFiles(int drive) override { return files_.list(drive); }
  int64_t monotonicMs() override { return now; }
  LocalTime localTime() override { return time; }
  void sleepMs(int64_t ms) override {
    if (ms > 0) now += ms;
  }
  bool endRequested() override { return end; }

 private:
  std::vector<bool> journalHandle_;  // handle -> is a journal's
  bool keyDue() const { return !keys_.empty() && keys_.front().first <= now; }
  int takeKey();

  std::string dir_;
  DriveFiles files_;
  std::deque<std::pair<int64_t, uint8_t>> keys_;
  std::deque<std::pair<int64_t, uint8_t>> serialIn_;
  bool afterCr_ = false;
};

}  // namespace tessera
