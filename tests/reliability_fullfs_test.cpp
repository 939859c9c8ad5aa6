// The interpreter on a real full file system and a real read-only one: a
// small tmpfs mounted for the test (skipped where the machine does not let
// the test mount one; the test host's fault injection covers the same
// ground in Journal.*).  After the first failed write no store reports
// success, the end says ERR: 39 with status 1, and the next open leaves the
// file sound and equal to a state of the load.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <string>
#include <thread>

#include "support/piped_run.h"

namespace tessera {
namespace {

using namespace testing::piped;

// A tmpfs of `size` mounted on a fresh directory while it lives.
struct SmallFs {
  std::string dir;
  bool mounted = false;
  explicit SmallFs(const std::string& under, const char* size) {
    dir = under + "/fs";
    fs::create_directories(dir);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  bool readOnly() { return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
  ~SmallFs() {
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
  }
};

// Copies the global file and its journal out of `from` into the workspace.
void copyOut(const Workspace& w, const std::string& from) {
  for (const char* name : {"GLOBALS.DAT", "GLOBALS.DAT-journal"}) {
    fs::path src = fs::path(from) / name;
    if (fs::exists(src)) fs::copy_file(src, w.dir / name, fs::copy_options::overwrite_existing);
  }
}

TEST(FullDisk, NoStoreReportsSuccessAfterTheFirstFailedWrite) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  Workspace w(10);
  SmallFs small(w.dir.string(), "1m");
  if (!small.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string out;
  ASSERT_EQ(w.gdb("create " + q(small.dir + "/GLOBALS.DAT") + " 6000", &out), 0) << out;
  PipedRun r(w, small.dir);
  // The load comes in bursts, so that the waits between them make
  // checkpoints before the disk is full.
  const int kLines = 40000;
  std::thread feeder([&] {
    std::string chunk;
    for (int i = 1; i <= kLines; i++) {
      chunk += "S ^L(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",40)\n";
      if (i % 2000 == 0) {
        if (!writeAll(r.inputFd(), chunk)) break;
        chunk.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
    r.closeInput();
  });
  int status = r.waitExit(60000);
  feeder.join();
  const std::string& screen = r.screen();
  size_t first = screen.find("ERR: 39");
  ASSERT_NE(first, std::string::npos) << "the disk never filled";
  // Every SET echoed after the first error reports one too.
  size_t sets = 0, errors = 0;
  for (size_t at = screen.find(">S ^L(", first); at != std::string::npos; at = screen.find(">S ^L(", at + 1)) {
    sets++;
    size_t next = screen.find("\r\n>", at + 1);
    std::string part = screen.substr(at, next == std::string::npos ? std::string::npos : next - at);
    errors += part.find("ERR: 39") != std::string::npos;
  }
  EXPECT_GT(sets, 0u);
  EXPECT_EQ(errors, sets) << "a store after the first failed write reported success";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(screen.substr(screen.size() - 11), "\r\nERR: 39\r\n");
  // The next open (here: export, on a copy) leaves a sound file holding the
  // load up to some line.
  copyOut(w, small.dir);
  EXPECT_EQ(w.gdb("export " + q(w.globals()) + " " + q((w.dir / "out.zwr").string()), &out), 0) << out;
  EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 0) << out;
  std::ifstream zwr(w.dir / "out.zwr");
  std::string line;
  int n = 0;
  bool inOrder = true;
  std::getline(zwr, line);
  std::getline(zwr, line);
  while (std::getline(zwr, line)) {
    n++;
    inOrder = inOrder && line.rfind("^L(" + std::to_string(n) + ")=", 0) == 0;
  }
  EXPECT_TRUE(inOrder) << "the file holds ^L(1) to ^L(" << n << ") and nothing else";
  EXPECT_GT(n, 0);
  EXPECT_LT(n, kLines);
}

TEST(FullDisk, AReadOnlyFileSystemEndsWithError39) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  Workspace w(10);
  SmallFs small(w.dir.string(), "1m");
  if (!small.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string out;
  ASSERT_EQ(w.gdb("create " + q(small.dir + "/GLOBALS.DAT") + " 50", &out), 0) << out;
  if (!small.readOnly()) GTEST_SKIP() << "the tmpfs cannot be made read only";
  PipedRun r(w, small.dir);
  r.send("S ^A(1)=\"new\"\nH\n");
  r.closeInput();
  EXPECT_EQ(r.waitExit(), 1) << r.screen();
  EXPECT_EQ(r.screen().substr(r.screen().size() - 11), "\r\nERR: 39\r\n") << r.screen();
  EXPECT_FALSE(fs::exists(small.dir + "/GLOBALS.DAT-journal"));
  EXPECT_EQ(w.gdb("check " + q(small.dir + "/GLOBALS.DAT"), &out), 0) << out;
}

}  // namespace
}  // namespace tessera
