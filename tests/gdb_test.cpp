// tessera-gdb as a user runs it: create, check, import, export, stats, and
// files that the tool and the interpreter share.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "globals_fixture.h"

namespace gtest_globals {
namespace {

// Runs the tessera-gdb binary as a child process and judges it by exit status and printed text.
// The fixture's gdb() feeds standard input from a file in the test host's directory and returns
// both as a Result; body() cuts an export down to its node lines so that exports can be compared.
// Tests that also use the interpreter work on its GLOBALS.DAT and call closeFile() before the tool
// opens that file, so that the two take turns on it.
struct Result {
  int status;
  std::string out;
};

class GdbTest : public GlobalsTest {
 protected:
  std::string tool = std::string(TESSERA_BINARY_DIR) + "/bin/tessera-gdb";

  void SetUp() override {
    GlobalsTest::SetUp();
    // A skip raised in SetUp also keeps the test body from running, so a build without the tool
    // reports skipped tests instead of failures.
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is not built";
  }

  std::string path(const std::string& name) { return host->dir() + "/" + name; }

  // Runs the tool with the given arguments and standard input.
  Result gdb(const std::string& args, const std::string& input = "") {
    std::string in = path("stdin.txt");
    std::ofstream(in, std::ios::binary) << input;
    // Error output is merged into the same pipe, so a test finds a message whichever stream it
    // went to.
    std::string cmd = tool + " " + args + " < '" + in + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The pipe has been read to its end before this wait, so a tool with much output cannot block
    // on a full pipe.
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
  }

  // The node lines of an export (the two header lines dropped).
  static std::string body(const std::string& exported) {
    // Without any newline, a + 1 wraps to 0 and the second search fails too, so short output gives
    // an empty body.
    size_t a = exported.find('\n');
    size_t b = exported.find('\n', a + 1);
    return b == std::string::npos ? "" : exported.substr(b + 1);
  }
};

TEST_F(GdbTest, CreateMakesEmptyFilesAndNeverOverwrites) {
  EXPECT_EQ(gdb("create '" + path("A.DAT") + "' 300").status, 0);
  Result c = gdb("check '" + path("A.DAT") + "'");
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("300 free blocks"), std::string::npos) << c.out;
  EXPECT_EQ(gdb("create '" + path("A.DAT") + "' 50").status, 1);
  // Both outputs must show "300 free" at the same position; a file remade with 50 blocks would
  // not.
  EXPECT_EQ(gdb("check '" + path("A.DAT") + "'").out.find("300 free"), c.out.find("300 free"));
  // 10921 is the largest size accepted here; 10922 in the list below is already refused.
  EXPECT_EQ(gdb("create '" + path("B.DAT") + "' 10921").status, 0);
  EXPECT_EQ(gdb("check '" + path("B.DAT") + "'").status, 0);
  for (const char* bad : {"10922", "-1", "x", ""}) EXPECT_EQ(gdb("create '" + path("C.DAT") + "' '" + bad + "'").status, 1) << bad;
  // An unknown command ends with 2, a known command that fails with 1.
  EXPECT_EQ(gdb("frobnicate x").status, 2);
}

TEST_F(GdbTest, ImportAndExportRoundTrip) {
  // These lines are compared with the export as text, so they must stand in its order and
  // spelling: -10.5, 0, .5, 1, then strings.
  std::string nodes =
      "^A=\"top\"\n"
      "^A(-10.5)=-1.25\n"
      "^A(0)=0\n"
      "^A(.5,\"a\"\"b\")=\"say \"\"hi\"\"\"\n"
      "^A(1)=\"one\"\n"
      "^A(1,2,3)=\"\"\n"
      "^A(123456789012)=123456789012345678901234567890\n"
      "^A(\"1234567890123\")=\"13 digits are a string\"\n"
      "^A(\"x\")=\"line\"_$C(13,10)_\"break\"\n"
      "^A(\"z\")=$C(0)\n"
      "^B(\"%\")=\"01\"\n"
      "^Zlast(1)=1E3\n";
  // 1E3 is no canonic number: the line is refused, after the others.
  Result r = gdb("create '" + path("G.DAT") + "' 2000");
  ASSERT_EQ(r.status, 0);
  r = gdb("import '" + path("G.DAT") + "'", "header\nheader 2\n" + nodes);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("line 14"), std::string::npos) << r.out;
  std::string big;
  // Value lengths run from 0 to 89, so i = 90 stores an empty string.
  for (int i = 1; i <= 1500; i++) big += "^C(" + std::to_string(i) + ",\"k\")=\"" + std::string(i % 90, 'v') + "\"\n";
  r = gdb("import '" + path("G.DAT") + "'", "h\nh\n" + big);
  ASSERT_EQ(r.status, 0) << r.out;
  Result e = gdb("export '" + path("G.DAT") + "'");
  ASSERT_EQ(e.status, 0) << e.out;
  std::string expected = nodes.substr(0, nodes.find("^Zlast"));
  std::string got = body(e.out), withoutC;
  std::istringstream lines(got);
  for (std::string l; std::getline(lines, l);)
    if (l.compare(0, 3, "^C(") != 0) withoutC += l + "\n";
  EXPECT_EQ(withoutC, expected);
  EXPECT_NE(got.find("^C(1500,\"k\")="), std::string::npos);
  // The export imports into a second file that exports the same lines.
  ASSERT_EQ(gdb("create '" + path("H.DAT") + "' 2000").status, 0);
  ASSERT_EQ(gdb("import '" + path("H.DAT") + "'", e.out).status, 0);
  EXPECT_EQ(body(gdb("export '" + path("H.DAT") + "'").out), got);
  EXPECT_EQ(gdb("check '" + path("G.DAT") + "'").status, 0);
  EXPECT_EQ(gdb("check '" + path("H.DAT") + "'").status, 0);
  Result s = gdb("stats '" + path("H.DAT") + "'");
  EXPECT_NE(s.out.find("globals: 3"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("^C: "), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("1500 nodes"), std::string::npos) << s.out;
}

TEST_F(GdbTest, TheInterpreterAndTheToolShareFiles) {
  makeFile(500);
  ASSERT_EQ(run("FOR I=1:1:300 SET ^M(I)=I*I,^M(I,\"s\")=\"sq\"_I"), -1);
  ASSERT_EQ(closeFile(), -1);
  std::string file = path("GLOBALS.DAT");
  Result c = gdb("check '" + file + "'");
  EXPECT_EQ(c.status, 0) << c.out;
  Result e = gdb("export '" + file + "'");
  EXPECT_NE(e.out.find("\n^M(7)=49\n^M(7,\"s\")=\"sq7\"\n"), std::string::npos);
  ASSERT_EQ(gdb("import '" + file + "'", "h\nh\n^M(301)=\"from the tool\"\n^N=5\n").status, 0);
  // 300*300 is 90000, so the three values join to "from the tool", 5 and 90000.
  EXPECT_EQ(eval("^M(301)_^N_^M(300)"), "from the tool590000");
}

TEST_F(GdbTest, CheckReportsEachFault) {
  makeFile(500);
  ASSERT_EQ(run("FOR I=1:1:100 SET ^M(I)=$J(I,40)"), -1);
  ASSERT_EQ(closeFile(), -1);
  std::string f = fileBytes();
  f[5] = static_cast<char>(f[5] + 1);               // free count off by one
  // Blocks are 768 bytes, so block 2 starts at byte 1536; flipping its lowest bit changes the
  // stated free bytes by one.
  f[2 * 768 + 0] = static_cast<char>(f[2 * 768] ^ 1);  // free bytes of block 2
  host->writeFile(2, "GLOBALS.DAT", f);
  Result c = gdb("check '" + path("GLOBALS.DAT") + "'");
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("free block count"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("block 2: free bytes"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("2 faults"), std::string::npos) << c.out;
  EXPECT_EQ(gdb("export '" + path("GLOBALS.DAT") + "'").status, 1);
  EXPECT_EQ(gdb("check '" + path("NONE.DAT") + "'").status, 1);
}

// export FILE OUT writes what export FILE writes on stdout, replacing what
// OUT held; import FILE IN stores what import FILE stores from stdin.
TEST_F(GdbTest, ExportToAFileAndImportFromAFile) {
  makeFile(500);
  ASSERT_EQ(run("FOR I=1:1:200 SET ^M(I)=I*I,^M(I,\"s\")=\"sq\"_I"), -1);
  ASSERT_EQ(closeFile(), -1);
  std::string file = path("GLOBALS.DAT"), out = path("OUT.ZWR");
  std::ofstream(out) << "an older export, longer than nothing\n";
  Result toStdout = gdb("export '" + file + "'");
  ASSERT_EQ(toStdout.status, 0) << toStdout.out;
  Result toFile = gdb("export '" + file + "' '" + out + "'");
  ASSERT_EQ(toFile.status, 0) << toFile.out;
  EXPECT_EQ(toFile.out, "");
  std::ifstream written(out, std::ios::binary);
  std::string exported((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // The second header line holds the time of the export, which may differ
  // by a second between the two.
  auto withoutTime = [](const std::string& e) {
    size_t a = e.find('\n'), b = a == std::string::npos ? a : e.find('\n', a + 1);
    return b == std::string::npos ? e : e.substr(0, a + 1) + e.substr(b);
  };
  EXPECT_EQ(withoutTime(exported), withoutTime(toStdout.out));
  EXPECT_NE(exported.find("\n^M(200,\"s\")=\"sq200\"\n"), std::string::npos);

  ASSERT_EQ(gdb("create '" + path("FROMFILE.DAT") + "' 500").status, 0);
  ASSERT_EQ(gdb("create '" + path("FROMSTDIN.DAT") + "' 500").status, 0);
  Result fromFile = gdb("import '" + path("FROMFILE.DAT") + "' '" + out + "'");
  EXPECT_EQ(fromFile.status, 0) << fromFile.out;
  EXPECT_NE(fromFile.out.find("400 nodes imported"), std::string::npos) << fromFile.out;
  ASSERT_EQ(gdb("import '" + path("FROMSTDIN.DAT") + "'", exported).status, 0);
  EXPECT_EQ(body(gdb("export '" + path("FROMFILE.DAT") + "'").out), body(exported));
  EXPECT_EQ(body(gdb("export '" + path("FROMSTDIN.DAT") + "'").out), body(exported));

  // A bad line of IN is told by the name of IN.
  std::ofstream(path("BAD.ZWR")) << "h\nh\n^Q(1)=1\n^Q(2)=\n";
  Result bad = gdb("import '" + path("FROMFILE.DAT") + "' '" + path("BAD.ZWR") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("BAD.ZWR: line 4"), std::string::npos) << bad.out;
}

// A file whose block 0 is sound but whose trees cannot all be read: stats
// still shows what it counted and fails, and an export to a file fails
// without leaving a partial file behind.
TEST_F(GdbTest, AFileThatIsNotSoundFailsStatsAndLeavesNoPartialExport) {
  makeFile(500);
  ASSERT_EQ(run("FOR I=1:1:300 SET ^M(I)=$J(I,60)"), -1);
  ASSERT_EQ(closeFile(), -1);
  std::string f = fileBytes();
  ASSERT_GT(f.size(), 20u * 768);
  host->writeFile(2, "GLOBALS.DAT", f.substr(0, 12 * 768));
  Result s = gdb("stats '" + path("GLOBALS.DAT") + "'");
  EXPECT_EQ(s.status, 1) << s.out;
  EXPECT_NE(s.out.find("globals: 1"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("GLOBALS.DAT: not sound"), std::string::npos) << s.out;
  std::string out = path("PART.ZWR");
  Result e = gdb("export '" + path("GLOBALS.DAT") + "' '" + out + "'");
  EXPECT_EQ(e.status, 1) << e.out;
  EXPECT_NE(e.out.find("error 39 (disk read or write failed)"), std::string::npos) << e.out;
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "a partial export was left behind";
}

}  // namespace
}  // namespace gtest_globals
