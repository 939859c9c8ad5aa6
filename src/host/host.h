// The one layer that talks to the operating system: console, printer, serial
// line, files in drive directories, clocks.  Everything above it is plain,
// deterministic code; tests replace it with a scripted console and a
// temporary-directory file system (host/test_host.h).
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace tessera {

// Result of waiting for a key.
enum : int { kNoKey = -1, kKeyEof = -2 };

struct LocalTime {
  int year, month, day, hour, minute, second;
};

class Host {
 public:
  virtual ~Host() = default;

  // Console.  pollKey never blocks and returns kNoKey when nothing is waiting
  // (in pipe mode always kNoKey: type-ahead is kept for reads that wait).
  virtual int pollKey() = 0;
  // Waits for a key up to timeoutMs (< 0: for ever); kNoKey on timeout,
  // kKeyEof at the end of input and once an end has been asked for
  // (endRequested), so that no wait outlasts a signal.  Output is flushed
  // before the wait.
  virtual int waitKey(int64_t timeoutMs) = 0;
  // True when a key could be read now (the seed wait before the first prompt;
  // in pipe mode: input available or EOF).
  virtual bool keyWaiting() = 0;
  virtual void consoleWrite(uint8_t c) = 0;
  virtual void consoleFlush() = 0;
  // True when a key has been read from the console and not yet taken, so
  // that waitKey returns it without waiting; asks the system nothing.
  virtual bool keyBuffered() { return false; }
  // True when stdin is a terminal (raw mode).
  virtual bool interactive() const = 0;

  // Printer: bytes appended to PRINTER.TXT in the working directory.
  virtual void printerWrite(uint8_t c) = 0;

  // Serial line (the path COM1).  serialRead returns kNoKey when nothing waits.
  virtual void serialWrite(uint8_t c) = 0;
  virtual int serialRead() = 0;
  virtual bool serialReady() = 0;

  // Files.  Drives are numbered from 0 (A); the current drive is 2 (C), the
  // working directory.  Names are DOS 8.3 as "NAME.EXT" (or "NAME"), looked
  // up case-insensitively; a name that cannot be a plain file inside the
  // drive directory never exists and cannot be created.  Handles are small
  // non-negative integers; -1 means failure.
  virtual int fileOpen(int drive, const std::string& name) = 0;
  virtual int fileCreate(int drive, const std::string& name) = 0;  // truncates
  // Reads up to n bytes at offset; returns the count read, -1 on failure.
  virtual int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) = 0;
  // Writes n bytes at offset; false on failure (disk full, I/O error).
  virtual bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) = 0;
  virtual int64_t fileSize(int h) = 0;
  virtual bool fileTruncate(int h, uint64_t size) = 0;
  virtual void fileSync(int h) = 0;
  virtual void fileClose(int h) = 0;
  virtual bool fileDelete(int drive, const std::string& name) = 0;
  virtual bool fileExists(int drive, const std::string& name) = 0;
  // The 8.3 names of the regular files of a drive, upper case, sorted.
  virtual std::vector<std::string> listFiles(int drive) = 0;
  // Flushes a file's data to the disk (fdatasync); false when that failed.
  virtual bool fileSyncData(int h) {
    fileSync(h);
    return true;
  }

  // Journals.  The journal of a drive file NAME.EXT is the file
  // "NAME.EXT-journal" beside it: not an 8.3 name, so the drives never show
  // it (listFiles, fileOpen, fileExists).  Its handle is used with the file
  // operations above.  journalOpen opens it, making it when `create` is set
  // and it is missing (the new name is synced into its directory);
  // journalDelete removes it (the directory is not synced: a journal that
  // comes back after a power cut takes the file back to the checkpoint
  // before, which is whole too).  A host that keeps no
  // journals (the default) says so with keepsJournals.
  virtual bool keepsJournals() const { return false; }
  virtual int journalOpen(int drive, const std::string& name, bool create) { return -1; }
  virtual bool journalExists(int drive, const std::string& name) { return false; }
  virtual bool journalDelete(int drive, const std::string& name) { return false; }

  // Clocks.
  virtual int64_t monotonicMs() = 0;
  virtual LocalTime localTime() = 0;
  virtual void sleepMs(int64_t ms) = 0;

  // An orderly end was asked for (SIGTERM, SIGHUP, SIGINT in pipe mode).
  virtual bool endRequested() = 0;

  // For a host whose endRequested only reads one flag (nonzero once an end
  // is asked for): that flag, which the interpreter reads between commands
  // without a call.  Null: endRequested is asked.
  const volatile std::sig_atomic_t* endFlag = nullptr;

  // True once an orderly end was asked for: the flag where the host keeps
  // one (no call), else endRequested.  What the interpreter asks.
  bool endAsked() { return endFlag ? *endFlag != 0 : endRequested(); }
};

}  // namespace tessera
