// tessera-gdb: creates, checks, exports, imports and counts a global file.
//
//   tessera-gdb create FILE N   an empty file with N free blocks (0..10921)
//   tessera-gdb check FILE      every invariant; exit 0 sound, 1 with faults
//   tessera-gdb export FILE     ZWR lines on stdout
//   tessera-gdb import FILE     ZWR lines from stdin, each node stored
//   tessera-gdb stats FILE      free blocks, globals, blocks and nodes
//   tessera-gdb repair FILE ... a sound copy of a damaged file (gdb_repair.cpp)
//
// Export and import run the interpreter's own global code on a machine of
// their own whose only file is FILE, so both agree with the interpreter byte
// for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "gdb_repair.h"
#include "core/config_block.h"
#include "core/errors.h"
#include "core/partition.h"
#include "core/startup.h"
#include "globals/tool_machine.h"
#include "host/quiet_host.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/globals.h"
#include "globals/zwr.h"
#include "host/host.h"
#include "variables/pool.h"

namespace {

using namespace tessera;

// A host whose one file, on every drive, is FILE under the name GLOBALS.DAT.
class SingleFileHost : public QuietHost {
 public:
  // Only stores the path; the descriptor is opened by fileOpen, so a host can exist with no file
  // open.
  explicit SingleFileHost(std::string path) : path_(std::move(path)) {}
  // Covers the case where fileClose never ran; after fileClose fd_ is -1 and nothing is closed
  // twice.
  ~SingleFileHost() override {
    if (fd_ >= 0) ::close(fd_);
  }


  // The drive is ignored. The one handle is 0, and a second open while the file is open is
  // refused, so fd_ never loses a live descriptor.
  int fileOpen(int, const std::string& name) override {
    if (!isGlobals(name) || fd_ >= 0) return -1;
    fd_ = ::open(path_.c_str(), O_RDWR);
    return fd_ >= 0 ? 0 : -1;
  }
  // Refusing creation and, below, truncation and deletion means that through this host FILE can
  // only be read and written.
  int fileCreate(int, const std::string&) override { return -1; }
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override {
    if (h != 0 || fd_ < 0) return -1;
    // pread takes its own offset, so reads and writes share no file position. It may return fewer
    // than n bytes at the end of the file, and -1 on an error.
    return ::pread(fd_, buf, n, static_cast<off_t>(offset));
  }
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override {
    if (h != 0 || fd_ < 0) return false;
    // A short write counts as a failure, though part of the data may already be in the file.
    return ::pwrite(fd_, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }
  int64_t fileSize(int h) override {
    struct stat st;
    return h == 0 && fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : -1;
  }
  bool fileTruncate(int, uint64_t) override { return false; }
  void fileSync(int h) override {
    if (h == 0 && fd_ >= 0) ::fsync(fd_);
  }
  // Syncs before closing, then resets fd_ so that later calls on handle 0 fail cleanly and
  // fileOpen can open the file again.
  void fileClose(int h) override {
    if (h == 0 && fd_ >= 0) {
      ::fsync(fd_);
      ::close(fd_);
      fd_ = -1;
    }
  }
  bool fileDelete(int, const std::string&) override { return false; }
  // Tests only that the path exists, whether or not it is open or may be read.
  bool fileExists(int, const std::string& name) override { return isGlobals(name) && ::access(path_.c_str(), F_OK) == 0; }
  std::vector<std::string> listFiles(int drive) override {
    if (fileExists(drive, "GLOBALS.DAT")) return {"GLOBALS.DAT"};
    return {};
  }

  LocalTime localTime() override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // std::tm counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 becomes year
    // 2000, month 1.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }

 private:
  // Compares without regard to case. The cast to unsigned char is needed because toupper is
  // undefined for negative values other than EOF.
  static bool isGlobals(const std::string& name) {
    std::string up;
    for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up == "GLOBALS.DAT";
  }
  std::string path_;
  // -1 means no open file; the file methods test it along with the handle.
  int fd_ = -1;
};


// Returns the usage status 2, so callers can write "return usage()"; fail below does the same with
// 1.
int usage() {
  std::fprintf(stderr,
               "usage: tessera-gdb create FILE N | check FILE | export FILE | import FILE | stats FILE\n"
               "       tessera-gdb repair FILE [--out NEW | --in-place] [--orphans] [--all-blocks]\n");
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "tessera-gdb: %s\n", what.c_str());
  return 1;
}

// Writes an empty global file; an existing file is never overwritten.
int create(const std::string& path, const std::string& count) {
  char* end = nullptr;
  long n = std::strtol(count.c_str(), &end, 10);
  // An empty count needs its own test, since strtol gives 0 for it with `end` at the terminator.
  // "12x" leaves `end` at the x and is refused, and a number too large for long comes back as
  // LONG_MAX, which is above the limit.
  if (count.empty() || *end != 0 || n < 0 || n > globals::kMaxFreeBlocks)
    return fail("N must be a number from 0 to " + std::to_string(globals::kMaxFreeBlocks));
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(static_cast<uint16_t>(n), img);
  // O_EXCL makes the existence test and the creation one step, so an existing file gives an error
  // here and keeps its contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  bool ok = ::write(fd, img.data(), img.size()) == static_cast<ssize_t>(img.size());
  // close stands first in the condition so that it runs even when the write failed.
  ok = ::close(fd) == 0 && ok;
  return ok ? 0 : fail(path + ": write failed");
}

// Faults go to stdout, one per line, and give status 1, the same status as a file that cannot be
// opened.
int check(const std::string& path) {
  globals::FileBlockSource src(path);
  if (!src.ok()) return fail(path + ": " + std::strerror(errno));
  globals::CheckReport rep = globals::checkGlobalFile(src);
  for (const std::string& f : rep.faults) std::printf("%s\n", f.c_str());
  if (!rep.faults.empty()) {
    std::printf("%s: %zu fault%s\n", path.c_str(), rep.faults.size(), rep.faults.size() == 1 ? "" : "s");
    return 1;
  }
  std::printf("%s: sound (%u free blocks, %zu globals)\n", path.c_str(), rep.freeCount, rep.globals.size());
  return 0;
}

// Runs the same full check as `check`, but faults are only counted and the status stays 0.
int stats(const std::string& path) {
  globals::FileBlockSource src(path);
  if (!src.ok()) return fail(path + ": " + std::strerror(errno));
  globals::CheckReport rep = globals::checkGlobalFile(src);
  std::printf("free blocks: %u\n", rep.freeCount);
  std::printf("directory blocks: %u\n", rep.dirBlocks);
  std::printf("globals: %zu\n", rep.globals.size());
  for (const globals::GlobalStats& g : rep.globals)
    std::printf("^%s: %u blocks (%u data), %u nodes, %d levels\n", g.name.c_str(), g.blocks, g.dataBlocks, g.nodes,
                g.depth);
  if (!rep.faults.empty()) std::printf("faults: %zu (see tessera-gdb check)\n", rep.faults.size());
  return 0;
}

// Runs the interpreter's global code on FILE; reports an error number.
template <typename F>
int withMachine(const std::string& path, F body) {
  // Write access is required even for export, because fileOpen opens the file O_RDWR. Testing it
  // here gives the system's reason instead of an interpreter error number.
  if (::access(path.c_str(), R_OK | W_OK) != 0) return fail(path + ": " + std::strerror(errno));
  // Declared before the machine, so it is destroyed after it and outlives its user.
  SingleFileHost host(path);
  std::unique_ptr<Machine> m = makeToolMachine(host);
  if (!m) return fail("no memory for the partition");
  int status = 0;
  try {
    status = body(*m);
    // Inside the try, so an error while closing replaces the body's status with 1.
    globalsClose(*m);
  } catch (const MError& e) {
    status = fail(path + ": error " + std::to_string(e.code));
    try {
      // Closing is tried again after an error; a second error is dropped so that the first one
      // stays the reported result.
      globalsClose(*m);
    } catch (const MError&) {
    }
  }
  return status;
}

int exportFile(const std::string& path) {
  return withMachine(path, [&](Machine& m) {
    globals::exportZwr(m, std::cout, "Tessera global export of " + path);
    // Flushed before the test, since a failure to write buffered output would otherwise not show
    // yet.
    std::cout.flush();
    return std::cout.good() ? 0 : fail("write to standard output failed");
  });
}

int importFile(const std::string& path) {
  return withMachine(path, [&](Machine& m) {
    globals::ImportResult r = globals::importZwr(m, std::cin);
    // A badLine of 0 means that no line was refused. Otherwise the nodes before it stay stored,
    // and withMachine still closes the globals because this is a normal return.
    if (r.badLine != 0)
      return fail("line " + std::to_string(r.badLine) + ": " + r.message + " (" + std::to_string(r.nodes) +
                  " nodes stored before it)");
    // The count goes to stderr, leaving stdout empty.
    std::fprintf(stderr, "%u nodes imported\n", r.nodes);
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1], path = argv[2];
  // Handled before the argument counts are tested, as repair takes options. Shifting argv by two
  // makes FILE the callee's argv[0].
  if (cmd == "repair") return gdbRepair(argc - 2, argv + 2);
  if (cmd == "create" && argc == 4) return create(path, argv[3]);
  // The remaining commands take FILE alone. "create FILE" without N passes this test but matches
  // no command below, so it ends in the last usage().
  if (argc != 3) return usage();
  if (cmd == "check") return check(path);
  if (cmd == "stats") return stats(path);
  if (cmd == "export") return exportFile(path);
  if (cmd == "import") return importFile(path);
  return usage();
}
