// tessera-gdb: creates, checks, exports, imports and counts a global file.
//
//   tessera-gdb create FILE N       an empty file with N free blocks (0..10921)
//   tessera-gdb check FILE          every invariant; exit 0 sound, 1 with faults
//   tessera-gdb export FILE [OUT]   ZWR lines to OUT, or stdout
//   tessera-gdb import FILE [IN]    ZWR lines from IN, or stdin, each node stored
//   tessera-gdb stats FILE          free blocks, globals, blocks and nodes
//   tessera-gdb repair FILE ...     a sound copy of a damaged file (gdb_repair.cpp)
//   tessera-gdb recover FILE        FILE rolled back from its journal, FILE-journal
//   tessera-gdb --help | -h         the usage, on stdout
//
// A journal beside FILE says that a run was killed before its last
// checkpoint: every verb but check first rolls FILE back from it (a journal
// that does not belong to FILE stops the verb); check says what that
// recovery would do, and does nothing more.
//
// Exit status: 0 done, 1 a failed job (a message on stderr naming the file
// and the reason), 2 a wrong command line (the usage on stderr).  Only
// regular files are opened, and none in a way that could wait.  The verbs
// are the table `kVerbs`: a new verb is one entry there.
//
// Export and import run the interpreter's own global code on a machine of
// their own whose only file is FILE, so both agree with the interpreter byte
// for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/errors.h"
#include "base/partition.h"
#include "core/startup.h"
#include "gdb_repair.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/globals.h"
#include "globals/path_host.h"
#include "globals/tool_machine.h"
#include "globals/zwr.h"
#include "host/host.h"
#include "tools/fd_stream.h"
#include "tools/regular_file.h"
#include "variables/pool.h"

namespace {

using namespace tessera;

using Args = std::vector<std::string>;  // the words after the verb

// Prints a failed job's message on stderr; returns its status.
int fail(const std::string& what) {
  std::fprintf(stderr, "tessera-gdb: %s\n", what.c_str());
  return 1;
}

// The words of an error number, as ERRORS.DAT has them.
std::string errorText(int code) {
  static const struct {
    int code;
    const char* text;
  } kTexts[] = {
#include "error_texts.inc"
  };
  for (const auto& t : kTexts)
    if (t.code == code) return "error " + std::to_string(code) + " (" + t.text + ")";
  return "error " + std::to_string(code);
}

// Rolls FILE back when a journal is beside it; false after the message
// when that cannot be done.
bool recoverFirst(const std::string& path) {
  if (!globals::journalPresent(path)) return true;
  std::string why;
  int fd = tools::openRegular(path, O_RDWR, why);
  if (fd < 0) {
    fail(path + ": " + why);
    return false;
  }
  why = globals::recoverFile(fd, path, nullptr);
  ::close(fd);
  if (why.empty()) return true;
  fail(path + ": " + why);
  return false;
}

// Opens FILE (a regular file only) and tests that it can be opened as a
// global file; the descriptor, or -1 after the message.
int openGlobalFile(const std::string& path, int flags) {
  if (!recoverFirst(path)) return -1;
  std::string why;
  int fd = tools::openRegular(path, flags, why);
  if (fd < 0) {
    fail(path + ": " + why);
    return -1;
  }
  globals::FileBlockSource probe(::dup(fd));
  std::string fault = globals::headerFault(probe);
  if (fault.empty()) return fd;
  ::close(fd);
  fail(path + ": not a global file: " + fault);
  return -1;
}

// Writes an empty global file; an existing file is never overwritten.
int create(const Args& a) {
  const std::string &path = a[0], &count = a[1];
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

// Walks the whole file; every fault on stdout, status 1 when there is one.
int check(const Args& a) {
  const std::string& path = a[0];
  std::string why;
  int fd = tools::openRegular(path, O_RDONLY, why);
  if (fd < 0) return fail(path + ": " + why);
  if (globals::journalPresent(path)) {
    globals::JournalPlan plan = globals::inspectJournal(fd, path);
    ::close(fd);
    std::printf("%s\n", globals::describePlan(plan, globals::journalPathOf(path)).c_str());
    std::printf("%s: not checked until it is recovered (tessera-gdb recover)\n", path.c_str());
    return 1;
  }
  globals::FileBlockSource src(fd);
  std::string notGlobal = globals::headerFault(src);
  globals::CheckReport rep = globals::checkGlobalFile(src);
  for (const std::string& f : rep.faults) std::printf("%s\n", f.c_str());
  if (!rep.faults.empty()) {
    std::printf("%s: %zu fault%s\n", path.c_str(), rep.faults.size(), rep.faults.size() == 1 ? "" : "s");
    std::fflush(stdout);
    if (!notGlobal.empty()) fail(path + ": not a global file: " + notGlobal);
    return 1;
  }
  std::printf("%s: sound (%u free blocks, %zu globals)\n", path.c_str(), rep.freeCount, rep.globals.size());
  return 0;
}

// The counts of the file; status 1 when it is not sound (the counts of a
// damaged file are not to be trusted).
int stats(const Args& a) {
  const std::string& path = a[0];
  int fd = openGlobalFile(path, O_RDONLY);
  if (fd < 0) return 1;
  globals::FileBlockSource src(fd);
  globals::CheckReport rep = globals::checkGlobalFile(src);
  std::printf("free blocks: %u\n", rep.freeCount);
  std::printf("directory blocks: %u\n", rep.dirBlocks);
  std::printf("globals: %zu\n", rep.globals.size());
  for (const globals::GlobalStats& g : rep.globals)
    std::printf("^%s: %u blocks (%u data), %u nodes, %d levels\n", g.name.c_str(), g.blocks, g.dataBlocks, g.nodes,
                g.depth);
  if (rep.faults.empty()) return 0;
  std::printf("faults: %zu (see tessera-gdb check)\n", rep.faults.size());
  std::fflush(stdout);
  return fail(path + ": not sound, " + std::to_string(rep.faults.size()) + " fault" +
              (rep.faults.size() == 1 ? "" : "s") + ": " + rep.faults[0]);
}

// Runs the interpreter's global code on FILE, opened already as `fd`;
// reports an error in words.
template <typename F>
int withMachine(const std::string& path, int fd, F body) {
  globals::PathHost host(fd, globals::journalPathOf(path));
  std::unique_ptr<Machine> m = makeToolMachine(host);
  if (!m) return fail("no memory for the partition");
  int status = 0;
  try {
    status = body(*m);
    globalsClose(*m);
  } catch (const MError& e) {
    status = fail(path + ": " + errorText(e.code));
    try {
      globalsClose(*m);
    } catch (const MError&) {
    }
  }
  return status;
}

// Writes the ZWR lines to OUT (a regular file, created or emptied; never
// FILE itself) or to stdout; an OUT left unfinished is removed.
int exportFile(const Args& a) {
  const std::string& path = a[0];
  int fd = openGlobalFile(path, O_RDWR);
  if (fd < 0) return 1;
  if (a.size() == 1)
    return withMachine(path, fd, [&](Machine& m) {
      globals::exportZwr(m, std::cout, "Tessera global export of " + path);
      std::cout.flush();
      return std::cout.good() ? 0 : fail("write to standard output failed");
    });
  const std::string& outPath = a[1];
  struct stat st, own;
  if (::stat(outPath.c_str(), &st) == 0 && ::fstat(fd, &own) == 0 && st.st_dev == own.st_dev &&
      st.st_ino == own.st_ino) {
    ::close(fd);
    return fail(outPath + ": is the global file itself; it is not overwritten");
  }
  std::string why;
  int out = tools::openRegular(outPath, O_WRONLY | O_CREAT | O_TRUNC, why);
  if (out < 0) {
    ::close(fd);
    return fail(outPath + ": " + why);
  }
  int status = withMachine(path, fd, [&](Machine& m) {
    tools::FdOutBuf buf(out);
    std::ostream os(&buf);
    globals::exportZwr(m, os, "Tessera global export of " + path);
    os.flush();
    return os.good() ? 0 : fail(outPath + ": " + std::strerror(errno ? errno : EIO));
  });
  bool closed = ::close(out) == 0;
  if (status == 0 && !closed) status = fail(outPath + ": " + std::strerror(errno));
  if (status != 0) ::unlink(outPath.c_str());
  return status;
}

// Stores the node of each ZWR line from IN (a regular file) or stdin.
int importFile(const Args& a) {
  const std::string& path = a[0];
  std::string why;
  int in = -1;
  if (a.size() == 2 && (in = tools::openRegular(a[1], O_RDONLY, why)) < 0) return fail(a[1] + ": " + why);
  int fd = openGlobalFile(path, O_RDWR);
  if (fd < 0) {
    if (in >= 0) ::close(in);
    return 1;
  }
  tools::FdInBuf buf(in >= 0 ? in : STDIN_FILENO);
  std::istream is(&buf);
  const std::string source = in >= 0 ? a[1] : "standard input";
  int status = withMachine(path, fd, [&](Machine& m) {
    globals::ImportResult r = globals::importZwr(m, is);
    if (buf.failed()) return fail(source + ": read failed after " + std::to_string(r.nodes) + " nodes stored");
    if (r.badLine != 0) {
      std::string what = r.code >= 0 ? errorText(r.code) : r.message;
      return fail(source + ": line " + std::to_string(r.badLine) + ": " + what + " (" + std::to_string(r.nodes) +
                  " nodes stored before it)");
    }
    std::fprintf(stderr, "%u nodes imported\n", r.nodes);
    return 0;
  });
  if (in >= 0) ::close(in);
  return status;
}

// Rolls FILE back from its journal, and says what was done.
int recover(const Args& a) {
  const std::string& path = a[0];
  std::string why;
  int fd = tools::openRegular(path, O_RDWR, why);
  if (fd < 0) return fail(path + ": " + why);
  globals::JournalPlan plan;
  why = globals::recoverFile(fd, path, &plan);
  ::close(fd);
  if (!why.empty()) return fail(path + ": " + why);
  if (plan.kind == globals::JournalPlan::kRollBack)
    std::printf("%s: rolled back to its last checkpoint: %u old block image%s written back, %u bytes\n", path.c_str(),
                plan.blocks, plan.blocks == 1 ? "" : "s", plan.size);
  else
    std::printf("%s: no recovery needed\n", path.c_str());
  return 0;
}

// Hands the words to the repair verb (gdb_repair.cpp).
int repair(const Args& a) {
  if (!recoverFirst(a[0])) return 1;
  std::vector<char*> argv;
  for (const std::string& w : a) argv.push_back(const_cast<char*>(w.c_str()));
  return gdbRepair(static_cast<int>(argv.size()), argv.data());
}

// One verb of the command line: its name, the words after it for the usage
// text, how many words it takes, and what runs it.
struct Verb {
  const char* name;
  const char* args;
  size_t minArgs, maxArgs;
  int (*run)(const Args&);
};

constexpr Verb kVerbs[] = {
    {"create", "FILE N", 2, 2, create},
    {"check", "FILE", 1, 1, check},
    {"export", "FILE [OUT]", 1, 2, exportFile},
    {"import", "FILE [IN]", 1, 2, importFile},
    {"stats", "FILE", 1, 1, stats},
    {"repair", "FILE [--out NEW | --in-place] [--orphans] [--all-blocks]", 1, 5, repair},
    {"recover", "FILE", 1, 1, recover},
};

// Prints the usage on `out`; returns the status it goes with.
int usage(FILE* out, int status) {
  const char* lead = "usage:";
  for (const Verb& v : kVerbs) {
    std::fprintf(out, "%-6s tessera-gdb %s %s\n", lead, v.name, v.args);
    lead = "";
  }
  std::fprintf(out, "       tessera-gdb --help\n");
  return status;
}

}  // namespace

// Finds the verb, checks the count of its words and runs it; a verb that
// finds its words wrong returns 2 and the usage follows.
int main(int argc, char** argv) {
  Args words(argv + 1, argv + argc);
  for (const std::string& w : words)
    if (w == "--help" || w == "-h") return usage(stdout, 0);
  if (words.empty()) return usage(stderr, 2);
  for (const Verb& v : kVerbs) {
    if (words[0] != v.name) continue;
    Args a(words.begin() + 1, words.end());
    if (a.size() < v.minArgs || a.size() > v.maxArgs) return usage(stderr, 2);
    int status = v.run(a);
    return status == 2 ? usage(stderr, 2) : status;
  }
  std::fprintf(stderr, "tessera-gdb: unknown verb '%s'\n", words[0].c_str());
  return usage(stderr, 2);
}
