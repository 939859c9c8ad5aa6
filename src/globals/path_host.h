// A host for the tools whose one file, on every drive, is a file named by
// its path, under the name GLOBALS.DAT; its journal is PATH-journal.  The
// interpreter's own global code (and its pager) runs on it.
#pragma once

#include <string>

#include "globals/journal.h"
#include "host/quiet_host.h"

namespace tessera::globals {

class PathHost : public QuietHost {
 public:
  explicit PathHost(std::string path) : path_(std::move(path)) {}
  ~PathHost() override;

  int fileOpen(int drive, const std::string& name) override;
  int fileCreate(int, const std::string&) override { return -1; }
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override;
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override;
  int64_t fileSize(int h) override;
  bool fileTruncate(int h, uint64_t size) override;
  void fileSync(int h) override;
  bool fileSyncData(int h) override;
  void fileClose(int h) override;
  bool fileDelete(int, const std::string&) override { return false; }
  bool fileExists(int, const std::string& name) override;
  std::vector<std::string> listFiles(int drive) override;
  bool keepsJournals() const override { return true; }
  int journalOpen(int drive, const std::string& name, bool create) override;
  bool journalExists(int drive, const std::string& name) override;
  bool journalDelete(int drive, const std::string& name) override;
  LocalTime localTime() override;

  const std::string& journalPath() const { return journal_; }

 private:
  int fdOf(int h) const { return h == 0 ? fd_[0] : h == 1 ? fd_[1] : -1; }
  std::string path_, journal_ = path_ + "-journal";
  int fd_[2] = {-1, -1};  // handle 0 the file, 1 its journal
};

// What the journal beside the file at `path` asks for (kNone without one).
JournalPlan inspectJournal(const std::string& path);
// Rolls the file at `path` back from its journal.  Returns an empty string
// when done (or when there was nothing to do), else what went wrong.
std::string recoverPath(const std::string& path, JournalPlan* plan);

}  // namespace tessera::globals
