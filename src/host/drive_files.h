// Files of the drives, kept in host directories: drive C (2) is the working
// directory, any other drive X its subdirectory named X.  Names follow the
// 8.3 rules of host/dos_names.h; lookups ignore case, new files get the
// upper-case name.  Only regular files are seen: a directory or a device
// inside a drive directory does not exist for the drives, and no name
// holds a path, so no access leaves the drive directory.  A symbolic link
// the user put into a drive directory is followed when it leads to a
// regular file; a new file is never created through a link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera {

class DriveFiles {
 public:
  // `root` is the working directory (drive C).
  explicit DriveFiles(std::string root);
  ~DriveFiles();
  DriveFiles(const DriveFiles&) = delete;
  DriveFiles& operator=(const DriveFiles&) = delete;

  // The Host file operations (host/host.h), in the same order and sense:
  // handles are small integers, -1 (or false) means failure.
  int open(int drive, const std::string& name);
  int create(int drive, const std::string& name);  // empties an existing file
  int64_t read(int h, uint64_t offset, uint8_t* buf, uint32_t n);
  bool write(int h, uint64_t offset, const uint8_t* buf, uint32_t n);
  int64_t size(int h);
  bool truncate(int h, uint64_t size);
  void sync(int h);
  void close(int h);
  bool remove(int drive, const std::string& name);
  bool exists(int drive, const std::string& name);
  std::vector<std::string> list(int drive);  // upper case, sorted
  bool syncData(int h);

  // The journal beside the file `name` (host/host.h): "NAME.EXT-journal",
  // the upper-case spelling of the 8.3 name with the suffix.
  int journalOpen(int drive, const std::string& name, bool create);
  bool journalExists(int drive, const std::string& name);
  bool journalDelete(int drive, const std::string& name);

  // The host directory of a drive (whether or not it exists).
  std::string drivePath(int drive) const;

 private:
  int openDriveDir(int drive) const;
  int addHandle(int fd);
  int fdOf(int h) const;

  std::string root_;
  std::vector<int> fds_;  // handle -> descriptor, -1 when free
};

}  // namespace tessera
