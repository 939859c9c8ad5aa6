// The Host on a POSIX system: the console is stdin/stdout, the drives are the
// working directory and its one-letter subdirectories, the printer is
// PRINTER.TXT and the serial line the path COM1 in the working directory.
#pragma once

#include <memory>
#include <string>

#include "host/drive_files.h"
#include "host/host.h"
#include "host/posix_console.h"

namespace tessera {

class PosixHost : public Host {
 public:
  // Takes the console, the working directory and the signals of the process.
  PosixHost();
  ~PosixHost() override;

  int pollKey() override;
  int waitKey(int64_t timeoutMs) override;
  bool keyWaiting() override;
  bool keyBuffered() override { return in_.buffered(); }
  void consoleWrite(uint8_t c) override;
  void consoleFlush() override;
  bool interactive() const override;

  void printerWrite(uint8_t c) override;

  void serialWrite(uint8_t c) override;
  int serialRead() override;
  bool serialReady() override;

  int fileOpen(int drive, const std::string& name) override;
  int fileCreate(int drive, const std::string& name) override;
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override;
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override;
  int64_t fileSize(int h) override;
  bool fileTruncate(int h, uint64_t size) override;
  void fileSync(int h) override;
  void fileClose(int h) override;
  bool fileDelete(int drive, const std::string& name) override;
  bool fileExists(int drive, const std::string& name) override;
  std::vector<std::string> listFiles(int drive) override;
  bool fileSyncData(int h) override { return files_.syncData(h); }
  bool keepsJournals() const override { return true; }
  int journalOpen(int drive, const std::string& name, bool create) override {
    return files_.journalOpen(drive, name, create);
  }
  bool journalExists(int drive, const std::string& name) override { return files_.journalExists(drive, name); }
  bool journalDelete(int drive, const std::string& name) override { return files_.journalDelete(drive, name); }

  int64_t monotonicMs() override;
  LocalTime localTime() override;
  void sleepMs(int64_t ms) override;

  bool endRequested() override;

 private:
  void flushPrinter();
  bool openSerial();

  std::string cwd_;
  ConsoleInput in_;
  ConsoleOutput out_;
  DriveFiles files_;
  int printerFd_ = -1;
  std::string printerBuf_;
  int serialFd_ = -1;
  bool serialTried_ = false;
  int serialAhead_ = -1;  // a byte read by serialReady, not yet taken
};

}  // namespace tessera
