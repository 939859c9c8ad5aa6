// Drive directories on a POSIX file system.  Every access goes through a
// descriptor of the drive directory and names without "/", so it stays
// inside that directory; a symbolic link that the user put there is the
// user's choice and is followed to the regular file it names.
#include "host/drive_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos_names.h"

namespace tessera {

namespace {

constexpr int kCurrentDriveNumber = 2;

// Closes a descriptor when it goes out of scope.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// True when the entry `name` of `dirfd` is a regular file, or a link to one.
bool isRegular(int dirfd, const std::string& name) {
  struct stat st;
  return fstatat(dirfd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Calls f(entry) for every entry of the directory.
template <class F>
void forEachEntry(int dirfd, F f) {
  int fd = dup(dirfd);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  while (dirent* e = readdir(d)) f(std::string(e->d_name));
  closedir(d);
}

// The entry that holds the regular file `name` (any case), "" when none.
// The upper-case spelling wins over other spellings.
std::string findEntry(int dirfd, const std::string& name) {
  std::string upper = dosUpperName(name);
  if (isRegular(dirfd, upper)) return upper;
  std::string found;
  forEachEntry(dirfd, [&](const std::string& e) {
    if (found.empty() && dosUpperName(e) == upper && isRegular(dirfd, e)) found = e;
  });
  return found;
}

// Opens entry `e` of `dirfd` read/write (read only when writing is refused);
// only a regular file is kept.
int openEntry(int dirfd, const std::string& e, int extra) {
  int flags = O_NONBLOCK | O_CLOEXEC | extra;
  int fd = openat(dirfd, e.c_str(), O_RDWR | flags);
  if (fd < 0 && (errno == EACCES || errno == EROFS) && !(extra & O_TRUNC))
    fd = openat(dirfd, e.c_str(), O_RDONLY | flags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DriveFiles::DriveFiles(std::string root) : root_(std::move(root)) {}

DriveFiles::~DriveFiles() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

std::string DriveFiles::drivePath(int drive) const {
  if (drive == kCurrentDriveNumber) return root_;
  return root_ + "/" + static_cast<char>('A' + drive);
}

// A descriptor of the drive's directory, -1 when it does not exist.
int DriveFiles::openDriveDir(int drive) const {
  if (drive < 0 || drive > 25) return -1;
  return ::open(drivePath(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int DriveFiles::addHandle(int fd) {
  for (size_t i = 0; i < fds_.size(); ++i)
    if (fds_[i] < 0) {
      fds_[i] = fd;
      return static_cast<int>(i);
    }
  fds_.push_back(fd);
  return static_cast<int>(fds_.size() - 1);
}

int DriveFiles::fdOf(int h) const {
  if (h < 0 || static_cast<size_t>(h) >= fds_.size()) return -1;
  return fds_[static_cast<size_t>(h)];
}

int DriveFiles::open(int drive, const std::string& name) {
  if (!fitsDos83(name)) return -1;
  FdGuard dir{openDriveDir(drive)};
  if (dir.fd < 0) return -1;
  std::string e = findEntry(dir.fd, name);
  if (e.empty()) return -1;
  int fd = openEntry(dir.fd, e, 0);
  return fd < 0 ? -1 : addHandle(fd);
}

int DriveFiles::create(int drive, const std::string& name) {
  if (!fitsDos83(name)) return -1;
  FdGuard dir{openDriveDir(drive)};
  if (dir.fd < 0) return -1;
  std::string e = findEntry(dir.fd, name);
  int fd;
  if (!e.empty()) {
    fd = openEntry(dir.fd, e, O_TRUNC);
  } else {
    std::string upper = dosUpperName(name);
    fd = openat(dir.fd, upper.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  return fd < 0 ? -1 : addHandle(fd);
}

int64_t DriveFiles::read(int h, uint64_t offset, uint8_t* buf, uint32_t n) {
  int fd = fdOf(h);
  if (fd < 0) return -1;
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  return got;
}

bool DriveFiles::write(int h, uint64_t offset, const uint8_t* buf, uint32_t n) {
  int fd = fdOf(h);
  if (fd < 0) return false;
  uint32_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd, buf + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<uint32_t>(r);
  }
  return true;
}

int64_t DriveFiles::size(int h) {
  int fd = fdOf(h);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool DriveFiles::truncate(int h, uint64_t size) {
  int fd = fdOf(h);
  return fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void DriveFiles::sync(int h) {
  int fd = fdOf(h);
  if (fd >= 0) fsync(fd);
}

void DriveFiles::close(int h) {
  int fd = fdOf(h);
  if (fd < 0) return;
  ::close(fd);
  fds_[static_cast<size_t>(h)] = -1;
}

bool DriveFiles::remove(int drive, const std::string& name) {
  if (!fitsDos83(name)) return false;
  FdGuard dir{openDriveDir(drive)};
  if (dir.fd < 0) return false;
  std::string e = findEntry(dir.fd, name);
  return !e.empty() && unlinkat(dir.fd, e.c_str(), 0) == 0;
}

bool DriveFiles::exists(int drive, const std::string& name) {
  if (!fitsDos83(name)) return false;
  FdGuard dir{openDriveDir(drive)};
  return dir.fd >= 0 && !findEntry(dir.fd, name).empty();
}

bool DriveFiles::syncData(int h) {
  int fd = fdOf(h);
  return fd >= 0 && fdatasync(fd) == 0;
}

namespace {

// The journal's entry name for the 8.3 name, "" when the name is not one.
std::string journalEntry(const std::string& name) {
  if (!fitsDos83(name)) return std::string();
  return dosUpperName(name) + "-journal";
}

}  // namespace

int DriveFiles::journalOpen(int drive, const std::string& name, bool create) {
  std::string e = journalEntry(name);
  if (e.empty()) return -1;
  FdGuard dir{openDriveDir(drive)};
  if (dir.fd < 0) return -1;
  if (isRegular(dir.fd, e)) {
    int fd = openEntry(dir.fd, e, 0);
    return fd < 0 ? -1 : addHandle(fd);
  }
  if (!create) return -1;
  int fd = openat(dir.fd, e.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  fsync(dir.fd);  // the new name survives a power cut
  return addHandle(fd);
}

bool DriveFiles::journalExists(int drive, const std::string& name) {
  std::string e = journalEntry(name);
  FdGuard dir{e.empty() ? -1 : openDriveDir(drive)};
  return dir.fd >= 0 && isRegular(dir.fd, e);
}

bool DriveFiles::journalDelete(int drive, const std::string& name) {
  std::string e = journalEntry(name);
  FdGuard dir{e.empty() ? -1 : openDriveDir(drive)};
  return dir.fd >= 0 && unlinkat(dir.fd, e.c_str(), 0) == 0;
}

std::vector<std::string> DriveFiles::list(int drive) {
  std::vector<std::string> out;
  FdGuard dir{openDriveDir(drive)};
  if (dir.fd < 0) return out;
  forEachEntry(dir.fd, [&](const std::string& e) {
    if (fitsDos83(e) && isRegular(dir.fd, e)) out.push_back(dosUpperName(e));
  });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tessera
