// A host for the tools whose one file, on every drive, is an open file
// under the name GLOBALS.DAT; its journal is PATH-journal.  The
// interpreter's own global code (and its pager) runs on it.
#pragma once

#include <string>

#include "globals/journal.h"
#include "host/quiet_host.h"

namespace tessera::globals {

class PathHost : public QuietHost {
 public:
  // `fd` is the file, opened by the caller and owned by the host from now
  // on; its journal is opened by name when needed (only a regular file,
  // never in a way that could wait).
  PathHost(int fd, std::string journalPath) : journal_(std::move(journalPath)) { fd_[0] = fd; }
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

 private:
  int fdOf(int h) const { return h == 0 ? (open_ ? fd_[0] : -1) : h == 1 ? fd_[1] : -1; }
  std::string journal_;
  int fd_[2] = {-1, -1};  // the file (handle 0 while open) and its journal (handle 1)
  bool open_ = false;
};

// The journal of the file at `path`: PATH-journal.
inline std::string journalPathOf(const std::string& path) { return path + "-journal"; }
// True when something is there under the journal's name.
bool journalPresent(const std::string& path);
// What the journal beside the file asks for; `fd` is the file, read only.
JournalPlan inspectJournal(int fd, const std::string& path);
// Rolls the file (`fd`, open for writing) back from its journal.  An empty
// string when done or when there was nothing to do, else what went wrong
// (a journal that does not belong to the file is not applied).
std::string recoverFile(int fd, const std::string& path, JournalPlan* plan);

}  // namespace tessera::globals
