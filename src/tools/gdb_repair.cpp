// tessera-gdb repair FILE [--out NEW | --in-place] [--orphans] [--all-blocks]
//
// Reads FILE, rebuilds a sound file from every node it can still read and
// writes it to NEW (default FILE.repaired; an existing file is never
// overwritten).  With --in-place the original is first copied to
// FILE.bak (or FILE.bak1, FILE.bak2, ... when that exists) and then
// replaced.  What could not be kept is listed; the exit status is 0 when
// the repaired file was written, 1 when nothing was written (FILE not a
// regular file, or holding no block 0), 2 for a usage error.
#include "gdb_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "globals/file_image.h"
#include "globals/repair.h"
#include "tools/regular_file.h"

namespace {

using tessera::globals::RepairOptions;
using tessera::globals::RepairReport;

int fail(const std::string& what) {
  std::fprintf(stderr, "tessera-gdb: %s\n", what.c_str());
  return 1;
}

// The whole of FILE, a regular file only; false with the reason.
bool readAll(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  int fd = tessera::tools::openRegular(path, O_RDONLY, why);
  if (fd < 0) return false;
  bool ok = tessera::tools::readAllFrom(fd, out, why);
  ::close(fd);
  return ok;
}

// Writes a new file (never an existing one) and syncs it.
bool writeNew(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// FILE.bak, or the first FILE.bakN that does not exist.
std::string backupName(const std::string& path) {
  std::string b = path + ".bak";
  for (int i = 1; exists(b) && i < 1000; i++) b = path + ".bak" + std::to_string(i);
  return b;
}

// The original goes to a backup, the new file takes its place by rename.
int replaceInPlace(const std::string& path, const std::vector<uint8_t>& original, const std::vector<uint8_t>& image) {
  std::string backup = backupName(path);
  if (!writeNew(backup, original)) return fail(backup + ": " + std::strerror(errno));
  std::string tmp = path + ".new";
  if (exists(tmp) || !writeNew(tmp, image)) return fail(tmp + ": cannot be written");
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail(path + ": " + std::strerror(errno));
  }
  std::printf("original kept as %s\n", backup.c_str());
  return 0;
}

void printReport(const RepairReport& r) {
  for (const std::string& s : r.notes) std::printf("note: %s\n", s.c_str());
  for (const std::string& s : r.lost) std::printf("not kept: %s\n", s.c_str());
}

// A wrong word on the command line: said, then the caller shows the usage.
int usage(const std::string& what) {
  std::fprintf(stderr, "tessera-gdb: repair: %s\n", what.c_str());
  return 2;
}

}  // namespace

int gdbRepair(int argc, char** argv) {
  if (argc < 1) return usage("FILE is missing");
  std::string path = argv[0], out;
  bool inPlace = false;
  RepairOptions opt;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--in-place") {
      inPlace = true;
    } else if (a == "--orphans") {
      opt.orphans = true;
    } else if (a == "--all-blocks") {
      opt.orphans = opt.freeBlocks = true;
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      return usage("'" + a + "' is not an option here");
    }
  }
  if (inPlace && !out.empty()) return usage("--out and --in-place exclude each other");
  if (out.empty()) out = path + ".repaired";
  std::vector<uint8_t> original;
  std::string why;
  if (!readAll(path, original, why)) return fail(path + ": " + why);
  uint8_t block0[768];
  if (!tessera::globals::readImageBlock(original, 0, block0))
    return fail(path + ": not a global file: block 0 cannot be read (the file holds less than one 768-byte block); "
                "nothing was written");
  if (!inPlace && exists(out)) return fail(out + ": exists; it is not overwritten");
  RepairReport rep;
  std::vector<uint8_t> image = tessera::globals::repairGlobalFile(original, opt, rep);
  printReport(rep);
  if (!rep.ok)
    return fail(path + ": " + (rep.lost.empty() ? std::string("no sound file could be built") : rep.lost.back()) +
                "; nothing was written");
  std::printf("%u nodes of %u globals kept, %zu losses reported; new file of %u free blocks when empty\n", rep.nodes,
              rep.globals, rep.lost.size(), rep.capacity);
  if (inPlace) return replaceInPlace(path, original, image);
  if (!writeNew(out, image)) return fail(out + ": " + std::strerror(errno));
  std::printf("repaired file written to %s\n", out.c_str());
  return 0;
}
