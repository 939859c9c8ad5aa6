// The tools' host of one file and its journal.
#include "globals/path_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/dos_names.h"

namespace tessera::globals {

namespace {

bool isGlobals(const std::string& name) { return dosUpperName(name) == "GLOBALS.DAT"; }

// fsyncs the directory holding `path`, so that a new or removed name lasts.
void syncDirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "db/GLOBALS.DAT" gives "db", "/GLOBALS.DAT" gives "/", and a bare name gives ".", since
  // cutting at the slash would leave the last two without a directory to open.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

PathHost::~PathHost() {
  for (int& fd : fd_)
    if (fd >= 0) ::close(fd);
}

int PathHost::fileOpen(int, const std::string& name) {
  // Handle 0 stands for the descriptor the host was built with, so nothing is opened here; a
  // second open fails until fileClose(0) clears open_.
  if (!isGlobals(name) || open_ || fd_[0] < 0) return -1;
  open_ = true;
  return 0;
}

int64_t PathHost::fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) {
  int fd = fdOf(h);
  if (fd < 0) return -1;
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file: the count comes back short, which is not an error; -1 is kept for a bad handle
    // or a failed read.
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  return got;
}

bool PathHost::fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) {
  int fd = fdOf(h);
  uint32_t done = 0;
  while (fd >= 0 && done < n) {
    ssize_t r = ::pwrite(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, else the loop could spin without progress.
    if (r <= 0) return false;
    done += static_cast<uint32_t>(r);
  }
  // Reached with a bad handle as well, as the loop is then skipped; a write of 0 bytes to a good
  // handle succeeds.
  return fd >= 0;
}

int64_t PathHost::fileSize(int h) {
  struct stat st;
  int fd = fdOf(h);
  return fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool PathHost::fileTruncate(int h, uint64_t size) {
  int fd = fdOf(h);
  return fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void PathHost::fileSync(int h) {
  if (int fd = fdOf(h); fd >= 0) ::fsync(fd);
}

bool PathHost::fileSyncData(int h) {
  int fd = fdOf(h);
  return fd >= 0 && ::fdatasync(fd) == 0;
}

void PathHost::fileClose(int h) {
  int fd = fdOf(h);
  if (fd < 0) return;
  if (h == 0) {
    ::fsync(fd);  // the descriptor stays the host's until it goes
    open_ = false;
    return;
  }
  ::close(fd);
  fd_[1] = -1;
}

bool PathHost::fileExists(int, const std::string& name) { return isGlobals(name) && fd_[0] >= 0; }

std::vector<std::string> PathHost::listFiles(int drive) {
  if (fileExists(drive, "GLOBALS.DAT")) return {"GLOBALS.DAT"};
  return {};
}

int PathHost::journalOpen(int, const std::string& name, bool create) {
  if (!isGlobals(name) || fd_[1] >= 0) return -1;
  // O_NOFOLLOW makes a symbolic link fail with an error other than ENOENT, so the create step
  // below is not tried for it. O_NONBLOCK keeps the open from waiting on special files, which the
  // S_ISREG test then turns away.
  int fd = ::open(journal_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // O_EXCL fails if the name has appeared since the first open, so an existing file is not taken
    // for a new one.
    fd = ::open(journal_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) syncDirOf(journal_);
  }
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);  // only a regular file is a journal
    fd = -1;
  }
  fd_[1] = fd;
  return fd >= 0 ? 1 : -1;
}

bool PathHost::journalExists(int, const std::string& name) {
  struct stat st;
  // lstat looks at the name itself, so even a dangling link, which journalOpen refuses, is
  // reported as present.
  return isGlobals(name) && ::lstat(journal_.c_str(), &st) == 0;
}

bool PathHost::journalDelete(int, const std::string& name) {
  return isGlobals(name) && ::unlink(journal_.c_str()) == 0;
}

LocalTime PathHost::localTime() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool journalPresent(const std::string& path) {
  struct stat st;
  return ::lstat(journalPathOf(path).c_str(), &st) == 0;
}

JournalPlan inspectJournal(int fd, const std::string& path) {
  // The host closes its descriptors when it goes, so it gets a duplicate and the caller's fd stays
  // open. If dup fails, fileOpen returns -1.
  PathHost h(::dup(fd), journalPathOf(path));
  int data = h.fileOpen(2, "GLOBALS.DAT");
  if (data < 0) return JournalPlan{};
  int j = h.journalOpen(2, "GLOBALS.DAT", false);
  JournalPlan plan = planRollBack(h, data, j);
  // A journal that is there but would not open must not pass for a missing one, so the plan is
  // overridden.
  if (j < 0 && h.journalExists(2, "GLOBALS.DAT")) {
    plan.kind = JournalPlan::kForeign;
    plan.problem = "it cannot be opened as a regular file";
  }
  return plan;
}

// Returns an empty string when the roll-back succeeded or there is no journal, else the reason.
// `out` is filled before anything is rolled back, so it is set even when that fails, but stays
// untouched when the data file cannot be opened.
std::string recoverFile(int fd, const std::string& path, JournalPlan* out) {
  PathHost h(::dup(fd), journalPathOf(path));
  int data = h.fileOpen(2, "GLOBALS.DAT");
  if (data < 0) return "cannot be opened";
  int j = h.journalOpen(2, "GLOBALS.DAT", false);
  JournalPlan plan = planRollBack(h, data, j);
  if (out) *out = plan;
  if (j < 0) return h.journalExists(2, "GLOBALS.DAT") ? "its journal cannot be opened as a regular file" : "";
  if (plan.kind == JournalPlan::kForeign) return describePlan(plan, journalPathOf(path));
  if (!rollBack(h, 2, "GLOBALS.DAT", data, j, plan)) return std::string("the roll-back failed: ") + std::strerror(errno);
  return "";
}

}  // namespace tessera::globals
