// Opening only regular files, without ever blocking (see regular_file.h).
#include "tools/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessera::tools {

// The kind of a file that is not regular, in words.
std::string notRegularReason(unsigned mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// The file is looked at before it is opened, so that a FIFO or a device is
// never opened at all; O_NONBLOCK covers a path swapped in between, and the
// opened file is looked at again.
int openRegular(const std::string& path, int flags, std::string& why) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    why = notRegularReason(st.st_mode);
    if (!why.empty()) return -1;
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    why = std::strerror(errno);
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = errno == EISDIR ? "is a directory" : std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(why = notRegularReason(st.st_mode)).empty()) {
    if (why.empty()) why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reads to the end of the file, retrying a read that a signal cut short.
bool readAllFrom(int fd, std::vector<uint8_t>& out, std::string& why) {
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    out.insert(out.end(), buf, buf + n);
  }
}

}  // namespace tessera::tools
