// File names and drive letters from M code never reach outside their drive
// directory: every command that names a file (OPEN, ZSAVE, ZLOAD, ZDELETE,
// $ZEXISTS, VIEW) is tried with names that climb out ("..", "/", "\"),
// name a path, or hold odd bytes, and with drive letters that are no
// drive.  Drive B is the drive under attack; drive C (its parent directory)
// and the directory above it hold the files that must stay unread and
// unchanged.  A symbolic link the user put into the drive is followed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <set>
#include <string>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

constexpr int kB = 1, kC = 2;
const std::string kSecret = "topsecret";

// Every file below `dir` with its contents, paths relative to it.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_symlink() || !e.is_regular_file()) {
      out[rel] = "(not a file)";
      continue;
    }
    std::ifstream f(e.path(), std::ios::binary);
    out[rel] = std::string(std::istreambuf_iterator<char>(f), {});
  }
  return out;
}

// A session on drive B as routine drive, with secrets on drive C and in
// the directory above it.
struct Session {
  TestHost host;
  fs::path above;
  Session() {
    above = fs::path(host.dir()).parent_path() / ("tessera-above-" + fs::path(host.dir()).filename().string());
    fs::create_directory(above);
    std::ofstream(above / "SECRET.TXT") << kSecret;
    host.writeFile(kC, "SECRET.TXT", kSecret + "\r\n\x1a");
    host.writeFile(kC, "X.MMP", "X\tW \"" + kSecret + "\"\r\n\x1a");
    host.driveDir(kB);
  }
  ~Session() {
    std::error_code ec;
    fs::remove_all(above, ec);
  }
  // Runs the lines at the prompt with drive B as routine drive.
  std::string run(const std::string& lines) {
    host.type("ZO \"B\"\n" + lines + "\n");
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    runInterpreter(*m, host, cfg);
    return host.out;
  }
};

// Names that try to leave drive B, or are no plain file name.
const char* const kBadNames[] = {
    "../SECRET.TXT", "..", ".", "/etc/passwd", "..\\\\SECRET.TXT", "B/../../SECRET.TXT", "../../SECRET.TXT",
    "SE/CRET.TXT",   "C:SECRET.TXT", "\"_$C(0)_\"X.TXT", "A\"_$C(10)_\"B", "X\"_$C(127)_\"Y", " SECRET.TXT",
    "*",             "../*.*",
};

// Lines that use a name, for each command that names a file.  "@" stands
// for the name (as an M string literal's contents).
const char* const kUses[] = {
    "O 2:(:\"@\") U 2 R L U 0 W L C 2",            // read through a file device
    "O 3:(:\"@\") U 3 W \"ESCAPED\",! C 3",        // write through one (creates the file)
    "O 4:(:\"@\") C 4:\"D\"",                      // delete through one
    "S N=\"@\" ZL @N",                             // load a routine by an indirect name
    "S N=\"@\" ZS @N",                             // save under it
    "S N=\"@\" ZD @N",                             // delete routine files
    "W $ZE(\"@\")",                                // look for it
    "S N=\"@\" D ^@N",                             // run it
};

TEST(PathSafety, NoNameLeavesTheDriveDirectory) {
  for (const char* use : kUses) {
    for (const char* name : kBadNames) {
      Session s;
      std::string line = use;
      line.replace(line.find('@'), 1, name);
      auto outsideBefore = snapshot(s.host.dir());
      auto aboveBefore = snapshot(s.above);
      std::string screen = s.run("ZI \" Q\"\n" + line + "\nV 3 V 4");
      EXPECT_EQ(screen.find(kSecret), std::string::npos) << line << "\n" << screen;
      // Drive C and the directory above are as they were, but for what the
      // line may make inside drive B.
      auto after = snapshot(s.host.dir());
      for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind("B/", 0) == 0 ? after.erase(it) : std::next(it);
      for (auto it = outsideBefore.begin(); it != outsideBefore.end();)
        it = it->first.rfind("B/", 0) == 0 ? outsideBefore.erase(it) : std::next(it);
      EXPECT_EQ(after, outsideBefore) << line;
      EXPECT_EQ(snapshot(s.above), aboveBefore) << line;
      EXPECT_FALSE(fs::exists(fs::path(s.host.dir()).parent_path() / "ESCAPED")) << line;
    }
  }
}

TEST(PathSafety, DriveLettersThatAreNoDriveReachNoFile) {
  // Each one-character drive parameter that is not A..Z (either case).
  for (const char* drive : {"/", ".", "\\\\", "\"_$C(0)_\"", "[", "@", "`", "{", "~", "0", "\"_$C(255)_\""}) {
    Session s;
    std::string d = drive;
    auto before = snapshot(s.host.dir());
    std::string screen = s.run("O 2:(\"" + d + "\":\"SECRET.TXT\") U 2 R L U 0 W L C 2\n" +
                               "O 3:(\"" + d + "\":\"ESCAPED\") U 3 W 1 C 3\n" +
                               "ZO \"" + d + "\" W $ZE(\"SECRET.TXT\") V 3 V 4 ZI \" Q\" ZS Z1 ZL X D ^X");
    EXPECT_EQ(screen.find(kSecret), std::string::npos) << d << "\n" << screen;
    EXPECT_EQ(snapshot(s.host.dir()), before) << d;
  }
}

TEST(PathSafety, NamesInsideTheDriveAndTheUsersLinksWork) {
  Session s;
  fs::create_symlink(fs::path(s.host.dir()) / "SECRET.TXT", fs::path(s.host.dir()) / "B" / "LINK.TXT");
  std::string screen = s.run(
      "O 3:(:\"in.txt\") U 3 W \"inside\",! C 3\n"
      "O 2:(:\"IN.TXT\") U 2 R L U 0 W \"<\",L,\">\" C 2\n"
      "O 2:(:\"link.txt\") U 2 R L U 0 W \"[\",L,\"]\" C 2\n"
      "W $ZE(\"LINK.TXT\"),$ZE(\"SECRET.TXT\")\n"
      "ZI \"Y W 2\" ZS Y1 ZD Y1 W $ZE(\"Y1.MMP\")");
  EXPECT_NE(screen.find("<inside>"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[" + kSecret + "]"), std::string::npos) << screen;  // the link is followed
  EXPECT_NE(screen.find("\r\n10\r\n"), std::string::npos) << screen;        // only the link is on B
  EXPECT_NE(screen.find(">ZI \"Y W 2\" ZS Y1 ZD Y1 W $ZE(\"Y1.MMP\")\r\n0"), std::string::npos) << screen;
  EXPECT_TRUE(s.host.hostFileExists(kB, "IN.TXT"));
}

}  // namespace
}  // namespace tessera
