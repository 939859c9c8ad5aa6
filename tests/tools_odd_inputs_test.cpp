// The tools given what a user may give them by mistake: directories, FIFOs,
// devices, empty, short and garbage files, missing paths and wrong command
// lines.  Each run has a time limit, so a tool that waits on a FIFO or reads
// a device without end fails instead of hanging the suite.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/transcript_process.h"

namespace {

using transcript::ProcessResult;

const std::string kGdb = TESSERA_BINARY_DIR "/bin/tessera-gdb";
const std::string kConfig = TESSERA_BINARY_DIR "/bin/tessera-config";
const std::string kInterpreter = TESSERA_BINARY_DIR "/bin/tessera";
constexpr int kLimitMs = 10000;

// Bytes that are no global file and hold no config marker.
std::string garbage(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919 + 13) % 253);
  return s;
}

struct Case {
  std::vector<std::string> args;  // after the tool's path
  int status;
  std::string word;  // in stderr when status is not 0, else in stdout
};

// A scratch directory with one of each odd kind of path, and a sound
// global file G.DAT holding two nodes.
class OddInputs : public testing::Test {
 protected:
  void SetUp() override {
    if (access(kGdb.c_str(), X_OK) != 0 || access(kConfig.c_str(), X_OK) != 0)
      GTEST_SKIP() << "the tools are not built";
    ASSERT_EQ(mkdir(at("DIR").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(at("FIFO").c_str(), 0644), 0);
    ASSERT_TRUE(transcript::writeFile(at("EMPTY"), ""));
    ASSERT_TRUE(transcript::writeFile(at("JUNK"), garbage(5000)));
    ASSERT_TRUE(transcript::writeFile(at("NODES.ZWR"), "h\nh\n^A(1)=\"one\"\n^B=2\n"));
    ASSERT_EQ(run({kGdb, "create", "G.DAT", "50"}).exitCode, 0);
    ASSERT_EQ(run({kGdb, "import", "G.DAT", "NODES.ZWR"}).exitCode, 0);
    std::string g;
    ASSERT_TRUE(transcript::readFile(at("G.DAT"), g));
    ASSERT_TRUE(transcript::writeFile(at("SHORT"), g.substr(0, 500)));
  }

  std::string at(const std::string& name) const { return dir_.path() + "/" + name; }

  // Runs a tool in the scratch directory, stdin from /dev/null.
  ProcessResult run(const std::vector<std::string>& argv) {
    return transcript::runProcess(argv, dir_.path(), "", kLimitMs);
  }

  // Runs each case; no case may hang, and a failure names the file.
  void runCases(const std::string& tool, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::vector<std::string> argv = {tool};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      std::string what;
      for (const std::string& a : c.args) what += " " + a;
      ProcessResult r = run(argv);
      ASSERT_TRUE(r.started) << what;
      EXPECT_FALSE(r.timedOut) << what << " hung";
      EXPECT_EQ(r.exitCode, c.status) << what << "\nstdout: " << r.out << "\nstderr: " << r.err;
      const std::string& text = c.status == 0 ? r.out : r.err;
      EXPECT_NE(text.find(c.word), std::string::npos) << what << ": no '" << c.word << "' in: " << text;
      std::string name = tool.substr(tool.rfind('/') + 1) + ": ";
      if (c.status == 1) {
        EXPECT_EQ(r.err.rfind(name, 0), 0u) << what << ": " << r.err;
      }
      if (c.status == 2) {
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
      }
    }
  }

  transcript::TempDir dir_;
};

TEST_F(OddInputs, EveryGdbVerbRefusesWhatIsNoGlobalFile) {
  std::vector<Case> cases;
  struct Odd {
    const char* path;
    const char* word;
  } odd[] = {
      {"DIR", "DIR: is a directory"},
      {"FIFO", "FIFO: is a FIFO"},
      {"/dev/zero", "/dev/zero: is a character device"},
      {"MISSING", "MISSING: No such file"},
      {"EMPTY", "EMPTY: not a global file: block 0 cannot be read"},
      {"SHORT", "SHORT: not a global file: block 0 cannot be read"},
  };
  for (const char* verb : {"check", "stats", "export", "import", "repair"})
    for (const Odd& o : odd) cases.push_back({{verb, o.path}, 1, o.word});
  // Bytes with no global file's block 0: every verb but repair says so;
  // repair rebuilds what it can (nothing) and reports the loss.
  for (const char* verb : {"check", "stats", "export", "import"})
    cases.push_back({{verb, "JUNK"}, 1, "JUNK: not a global file: block 0"});
  cases.push_back({{"repair", "JUNK", "--out", "JUNK.NEW"}, 0, "not kept: block 0"});
  runCases(kGdb, cases);
  // Nothing was made beside the refused files.
  for (const char* name : {"EMPTY.repaired", "SHORT.repaired", "FIFO.repaired", "DIR.repaired"})
    EXPECT_NE(access(at(name).c_str(), F_OK), 0) << name;
}

TEST_F(OddInputs, ExportAndImportRefuseOddFilesOnTheOtherSide) {
  std::string before;
  ASSERT_TRUE(transcript::readFile(at("G.DAT"), before));
  runCases(kGdb,
           {
               {{"export", "G.DAT", "DIR"}, 1, "DIR: is a directory"},
               {{"export", "G.DAT", "FIFO"}, 1, "FIFO: is a FIFO"},
               {{"export", "G.DAT", "/dev/null"}, 1, "/dev/null: is a character device"},
               {{"export", "G.DAT", "NO/SUCH.ZWR"}, 1, "NO/SUCH.ZWR: No such file"},
               {{"export", "G.DAT", "G.DAT"}, 1, "G.DAT: is the global file itself"},
               {{"export", "G.DAT", "./G.DAT"}, 1, "./G.DAT: is the global file itself"},
               {{"import", "G.DAT", "DIR"}, 1, "DIR: is a directory"},
               {{"import", "G.DAT", "FIFO"}, 1, "FIFO: is a FIFO"},
               {{"import", "G.DAT", "/dev/zero"}, 1, "/dev/zero: is a character device"},
               {{"import", "G.DAT", "MISSING"}, 1, "MISSING: No such file"},
               {{"import", "G.DAT", "JUNK"}, 1, "JUNK: line 3"},
               {{"import", "EMPTY", "NODES.ZWR"}, 1, "EMPTY: not a global file"},
               {{"export", "EMPTY", "OUT.ZWR"}, 1, "EMPTY: not a global file"},
           });
  std::string after;
  ASSERT_TRUE(transcript::readFile(at("G.DAT"), after));
  EXPECT_EQ(after, before);
  EXPECT_NE(access(at("OUT.ZWR").c_str(), F_OK), 0) << "an export that failed left its file";
}

TEST_F(OddInputs, GdbCommandLines) {
  runCases(kGdb,
           {
               {{"--help"}, 0, "usage: tessera-gdb create FILE N"},
               {{"-h"}, 0, "tessera-gdb export FILE [OUT]"},
               {{"check", "--help"}, 0, "tessera-gdb import FILE [IN]"},
               {{}, 2, "tessera-gdb repair FILE"},
               {{"check"}, 2, "usage:"},
               {{"check", "G.DAT", "X"}, 2, "usage:"},
               {{"stats", "G.DAT", "X"}, 2, "usage:"},
               {{"create", "NEW.DAT"}, 2, "usage:"},
               {{"export", "G.DAT", "A", "B"}, 2, "usage:"},
               {{"import", "G.DAT", "A", "B"}, 2, "usage:"},
               {{"frobnicate", "G.DAT"}, 2, "unknown verb 'frobnicate'"},
               {{"repair", "G.DAT", "--bogus"}, 2, "'--bogus' is not an option"},
               {{"repair", "G.DAT", "--in-place", "--out", "X"}, 2, "exclude each other"},
               {{"repair", "G.DAT", "--out"}, 2, "'--out' is not an option"},
               {{"create", "NEW.DAT", "10922"}, 1, "N must be a number from 0 to 10921"},
               {{"create", "G.DAT", "10"}, 1, "G.DAT: File exists"},
               {{"create", "DIR", "10"}, 1, "DIR: File exists"},
               {{"create", "FIFO", "10"}, 1, "FIFO: File exists"},
               {{"create", "NO/SUCH.DAT", "10"}, 1, "NO/SUCH.DAT: No such file"},
               {{"check", "G.DAT"}, 0, "G.DAT: sound"},
               {{"stats", "G.DAT"}, 0, "globals: 2"},
           });
}

TEST_F(OddInputs, ConfigRefusesWhatHoldsNoOneBlock) {
  std::vector<Case> cases = {
      {{"DIR"}, 1, "DIR: is a directory"},
      {{"FIFO"}, 1, "FIFO: is a FIFO"},
      {{"/dev/zero"}, 1, "/dev/zero: is a character device"},
      {{"MISSING"}, 1, "MISSING: No such file"},
      {{"EMPTY"}, 1, "EMPTY holds no config block"},
      {{"JUNK", "startup-flag=0"}, 1, "JUNK holds no config block"},
      {{"DIR", "startup-flag=0"}, 1, "DIR: is a directory"},
      {{"FIFO", "startup-flag=0"}, 1, "FIFO: is a FIFO"},
      {{"--help"}, 0, "usage: tessera-config FILE"},
      {{"-h"}, 0, "startup-line=TEXT"},
      {{}, 2, "usage: tessera-config FILE"},
      {{"JUNK", "startup-flag"}, 2, "'startup-flag' is not FIELD=VALUE"},
      {{"DIR", "=1"}, 2, "'=1' is not FIELD=VALUE"},
  };
  // An executable written twice into one file holds two blocks: which one
  // the program would use cannot be told, so neither is touched.
  std::string exe;
  if (transcript::readFile(kInterpreter, exe)) {
    ASSERT_TRUE(transcript::writeFile(at("TWICE"), exe + exe));
    cases.push_back({{"TWICE"}, 1, "TWICE holds the config block marker"});
    cases.push_back({{"TWICE", "startup-flag=0"}, 1, "refusing to guess"});
  }
  runCases(kConfig, cases);
  std::string twice;
  if (!exe.empty() && transcript::readFile(at("TWICE"), twice)) {
    EXPECT_TRUE(twice == exe + exe);
  }
}

}  // namespace
