// tessera-gdb: creates, checks, exports, imports and counts a global file.
//
//   tessera-gdb create FILE N   an empty file with N free blocks (0..10921)
//   tessera-gdb check FILE      every invariant; exit 0 sound, 1 with faults
//   tessera-gdb export FILE     ZWR lines on stdout
//   tessera-gdb import FILE     ZWR lines from stdin, each node stored
//   tessera-gdb stats FILE      free blocks, globals, blocks and nodes
//   tessera-gdb repair FILE ... a sound copy of a damaged file (gdb_repair.cpp)
//   tessera-gdb recover FILE    rolls FILE back from its journal (FILE-journal)
//
// Every verb but check first rolls back a file whose journal says a run
// was killed; check only says what that recovery would do.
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
#include "globals/path_host.h"
#include "globals/zwr.h"
#include "host/host.h"
#include "variables/pool.h"

namespace {

using namespace tessera;

int usage() {
  std::fprintf(stderr,
               "usage: tessera-gdb create FILE N | check FILE | export FILE | import FILE | stats FILE | recover FILE\n"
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
  if (count.empty() || *end != 0 || n < 0 || n > globals::kMaxFreeBlocks)
    return fail("N must be a number from 0 to " + std::to_string(globals::kMaxFreeBlocks));
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(static_cast<uint16_t>(n), img);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return fail(path + ": " + std::strerror(errno));
  bool ok = ::write(fd, img.data(), img.size()) == static_cast<ssize_t>(img.size());
  ok = ::close(fd) == 0 && ok;
  return ok ? 0 : fail(path + ": write failed");
}

// The line check prints about a journal beside the file; false when none.
bool reportPendingRecovery(const std::string& path) {
  globals::JournalPlan plan = globals::inspectJournal(path);
  if (plan.kind == globals::JournalPlan::kNone) return false;
  std::printf("%s\n", globals::describePlan(plan, path + "-journal").c_str());
  return true;
}

// Rolls the file back when its journal asks for it; false (reported) when
// that cannot be done.
bool recoverFirst(const std::string& path) {
  std::string why = globals::recoverPath(path, nullptr);
  if (why.empty()) return true;
  fail(path + ": " + why);
  return false;
}

int recover(const std::string& path) {
  globals::JournalPlan plan;
  if (::access(path.c_str(), R_OK | W_OK) != 0) return fail(path + ": " + std::strerror(errno));
  std::string why = globals::recoverPath(path, &plan);
  if (!why.empty()) return fail(path + ": " + why);
  if (plan.kind == globals::JournalPlan::kRollBack)
    std::printf("%s: rolled back: %u old block image%s written back, the file cut to %u bytes\n", path.c_str(),
                plan.blocks, plan.blocks == 1 ? "" : "s", plan.size);
  else
    std::printf("%s: no recovery needed\n", path.c_str());
  return 0;
}

int check(const std::string& path) {
  if (reportPendingRecovery(path)) {
    std::printf("%s: not checked until it is recovered (tessera-gdb recover)\n", path.c_str());
    return 1;
  }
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

int stats(const std::string& path) {
  if (!recoverFirst(path)) return 1;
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
  if (::access(path.c_str(), R_OK | W_OK) != 0) return fail(path + ": " + std::strerror(errno));
  globals::PathHost host(path);  // its journal is rolled back when the file is opened
  std::unique_ptr<Machine> m = makeToolMachine(host);
  if (!m) return fail("no memory for the partition");
  int status = 0;
  try {
    status = body(*m);
    globalsClose(*m);
  } catch (const MError& e) {
    status = fail(path + ": error " + std::to_string(e.code));
    try {
      globalsClose(*m);
    } catch (const MError&) {
    }
  }
  return status;
}

int exportFile(const std::string& path) {
  return withMachine(path, [&](Machine& m) {
    globals::exportZwr(m, std::cout, "Tessera global export of " + path);
    std::cout.flush();
    return std::cout.good() ? 0 : fail("write to standard output failed");
  });
}

int importFile(const std::string& path) {
  return withMachine(path, [&](Machine& m) {
    globals::ImportResult r = globals::importZwr(m, std::cin);
    if (r.badLine != 0)
      return fail("line " + std::to_string(r.badLine) + ": " + r.message + " (" + std::to_string(r.nodes) +
                  " nodes stored before it)");
    std::fprintf(stderr, "%u nodes imported\n", r.nodes);
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1], path = argv[2];
  if (cmd == "repair") return recoverFirst(path) ? gdbRepair(argc - 2, argv + 2) : 1;
  if (cmd == "create" && argc == 4) return create(path, argv[3]);
  if (argc != 3) return usage();
  if (cmd == "check") return check(path);
  if (cmd == "stats") return stats(path);
  if (cmd == "export") return exportFile(path);
  if (cmd == "import") return importFile(path);
  if (cmd == "recover") return recover(path);
  return usage();
}
