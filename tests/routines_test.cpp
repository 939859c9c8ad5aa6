// Routines: line records in memory, routine files byte for byte, damaged
// routine files, the routine cache, labels and $TEXT, editing and drives.
// Each session runs the whole interpreter on a scripted console whose
// working directory is a fresh temporary directory (no ERRORS.DAT there, so
// errors show as "ERR: nn").
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "routines/line_fetch.h"
#include "routines/routine_area.h"
#include "support/direct_session.h"
#include "variables/pool.h"

namespace {

using tessera::Machine;
using tessera::testing::RecordingHost;

class RoutinesTest : public ::testing::Test {
 protected:
  RecordingHost host;
  std::unique_ptr<Machine> m;

  // Runs the interpreter on the typed lines until the input ends; returns
  // the screen after the banner, without its CRs (the line ends show as
  // "\n"; an error report's line also carries its own CR).
  std::string session(const std::string& lines) {
    m = std::make_unique<Machine>();
    host.out.clear();
    host.opened.clear();
    tessera::testing::runTyped(*m, host, lines);
    std::string s = tessera::testing::screenWithoutCr(host);
    size_t banner = s.find('\n');
    return banner == std::string::npos ? s : s.substr(banner + 1);
  }

  // The lines of the routine area's routine, checked to be well-formed line
  // records (length, text, CR) ended by a zero byte.
  std::vector<std::string> homeLines() {
    std::vector<std::string> out;
    uint32_t p = m->routineBuf;
    while (m->mem[p] != 0) {
      uint8_t len = m->mem[p];
      EXPECT_EQ(m->mem[p + 1 + len], 13) << "line record without CR";
      out.emplace_back(reinterpret_cast<const char*>(m->mem + p + 1), len);
      p += len + 2;
      if (p >= m->routineEndTag) {
        ADD_FAILURE() << "routine text runs past the routine area";
        break;
      }
    }
    EXPECT_EQ(m->word(m->rt.home + 9), p - m->routineBuf + 1) << "size field";
    return out;
  }

  std::string homeName() { return std::string(reinterpret_cast<const char*>(m->mem + m->rt.home + 1), m->mem[m->rt.home]); }

  void file(const std::string& name, const std::string& bytes, int drive = 2) { host.writeFile(drive, name, bytes); }
  std::string fileBytes(const std::string& name, int drive = 2) { return host.readFile(drive, name); }
};

// The part of an error report that shows the line, its caret and the error.
std::string caret(const std::string& line, int column, const char* code) {
  return "\n\n" + line + "\n" + std::string(static_cast<size_t>(column), ' ') + "*\nERR: " + code + "\n";
}

std::string padded(std::string content) {
  while (content.size() % 128) content += '\x1A';
  return content;
}

// ---------------------------------------------------------------- files

TEST_F(RoutinesTest, SavedFileHoldsTextCrLfCtrlZAndFillerToRecords) {
  struct Case {
    std::string insert;   // ZINSERT arguments
    std::string content;  // the file up to and including its Ctrl-Z
  } cases[] = {
      {"\"A\"_$C(9)_\"W 1\"", "A\tW 1\r\n\x1A"},
      {"\"A W 1\",\" Q\"", "A W 1\r\n Q\r\n\x1A"},
      // 125 + CR LF + Ctrl-Z fill one record exactly: no second record.
      {"\"A \"_$J(\"\",123)", "A " + std::string(123, ' ') + "\r\n\x1A"},
      {"\"A \"_$J(\"\",124)", "A " + std::string(124, ' ') + "\r\n\x1A"},
  };
  for (const Case& c : cases) {
    session("ZI " + c.insert + "\nZS OUT\n");
    EXPECT_EQ(fileBytes("OUT.MMP"), padded(c.content)) << c.insert;
    EXPECT_FALSE(m->routineModified);
    session("ZD OUT\n");
  }
}

TEST_F(RoutinesTest, EmptyRoutineSavesAsCtrlZAndLoadsEmpty) {
  session("ZS EMPTY\n");
  EXPECT_EQ(fileBytes("EMPTY.MMP"), padded("\x1A"));
  session("ZL EMPTY\nW $T(+0)\n");
  EXPECT_TRUE(homeLines().empty());
  EXPECT_EQ(homeName(), "EMPTY");
}

TEST_F(RoutinesTest, SaveAndLoadGiveTheSameLineRecords) {
  std::string typed = "START\tS X=1\n\tW X\nEND  \t Q\n";
  session(typed + "ZS RT\n");
  std::vector<std::string> before = homeLines();
  ASSERT_EQ(before.size(), 3u);
  int creates = host.faults.creates;
  session("ZL RT\nZS\n");  // nothing changed: nothing is written
  EXPECT_EQ(host.faults.creates, creates);
  EXPECT_EQ(homeLines(), before);
  EXPECT_EQ(homeName(), "RT");
  EXPECT_EQ(m->rt.editPtr, m->rt.textEnd);
}

TEST_F(RoutinesTest, FileOfExactlyOneRecordWithoutCtrlZLoadsCompletely) {
  std::string line = "A " + std::string(124, 'x');  // 126 + CR LF = 128
  file("FULL.MMP", line + "\r\n");
  session("ZL FULL\n");
  EXPECT_EQ(homeLines(), std::vector<std::string>{line});
}

// A lower-case name reads the upper-case file but keeps its own spelling.
TEST_F(RoutinesTest, LowerCaseNameReadsUpperCaseFile) {
  file("LOW.MMP", "L\tW \"low\"\r\n\x1A");
  std::string screen = session("ZL low\nW $T(+0)\nZL OTHER\nD ^LOW\n");
  EXPECT_NE(screen.find(">W $T(+0)\nlow\n"), std::string::npos) << screen;
  // OTHER does not exist, so "low" was cached first; ^LOW is another name
  // and is read from the file again.
  EXPECT_EQ(host.opened, (std::vector<std::string>{"LOW.MMP", "OTHER.MMP", "ERRORS.DAT", "LOW.MMP"}));
}

TEST_F(RoutinesTest, ZSaveRules) {
  // No name: error 40.  An existing file and nothing changed: error 41 with
  // a name, nothing written without one.  With changes the file is replaced.
  std::string screen = session("ZS\nZI \"A W 1\"\nZS R1\nZS R1\nZS\nZI \"B W 2\"\nZS\n");
  EXPECT_NE(screen.find("ERR: 40"), std::string::npos);
  EXPECT_NE(screen.find(caret("ZS R1", 5, "41")), std::string::npos) << screen;
  EXPECT_EQ(fileBytes("R1.MMP"), padded("A W 1\r\nB W 2\r\n\x1A"));
  EXPECT_EQ(screen.find("ERR: 42"), std::string::npos);
}

TEST_F(RoutinesTest, FailedWriteKeepsTheRoutineAndItsChanges) {
  host.faults.failWriteAt = 1;
  std::string screen = session("ZI \"A W 1\"\nZS W1\nW $T(+1)\n");
  EXPECT_NE(screen.find("ERR: 39"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">W $T(+1)\nA W 1\n"), std::string::npos) << screen;
  EXPECT_TRUE(m->routineModified);
  host.faults.failWriteAt = 0;
  host.faults.diskFull = true;
  screen = session("ZI \"A W 1\"\nZS W2\n");
  EXPECT_NE(screen.find("ERR: 09"), std::string::npos) << screen;
}

// ---------------------------------------------------------------- damaged files

TEST_F(RoutinesTest, DamagedFilesGiveASensibleReading) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"no final line end", "A\tW 1\r\n\tW 2", {"A\tW 1", "\tW 2"}},
      {"LF line ends", "A\tW 1\n\tW 2\n", {"A\tW 1", "\tW 2"}},
      {"CR line ends", "A\tW 1\r\tW 2\r", {"A\tW 1", "\tW 2"}},
      {"empty lines count as lines", "A\tW 1\r\n\r\n\tW 2\r\n", {"A\tW 1", " ", "\tW 2"}},
      {"NUL bytes are dropped", std::string("A\tW\0 1\r\n\0\0\0", 12), {"A\tW 1"}},
      {"stray Ctrl-Z ends the data", "A\tW 1\r\n\x1A\tW 2\r\n", {"A\tW 1"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {" "}},
      {"Ctrl-Z in a later record", std::string(126, 'x').replace(0, 2, "A ") + "\r\n\tQ\x1A\tW 3\r\n",
       {"A " + std::string(124, 'x'), "\tQ"}},
      {"a line of 255 characters", "A " + std::string(253, 'y') + "\r\n", {"A " + std::string(253, 'y')}},
  };
  for (const Case& c : cases) {
    file("BAD.MMP", c.bytes);
    std::string screen = session("ZL BAD\n");
    EXPECT_EQ(screen.find("ERR"), std::string::npos) << c.what << "\n" << screen;
    EXPECT_EQ(homeLines(), c.lines) << c.what;
    EXPECT_EQ(homeName(), "BAD") << c.what;
  }
}

TEST_F(RoutinesTest, DamagedFilesThatCannotBeLoadedLeaveTheAreaEmpty) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"a line of 256 characters", "A " + std::string(254, 'y') + "\r\n", "ERR: 11"},
      {"a file larger than the routine area", std::string(100000, 'z'), "ERR: 10"},
      // Few bytes in the file, but every empty line becomes a line record.
      {"empty lines that fill the routine area", std::string(4000, '\n'), "ERR: 10"},
  };
  for (const Case& c : cases) {
    file("BIG.MMP", c.bytes);
    std::string screen = session("ZI \"OLD W 1\"\nZS OLD\nZL BIG\nW $T(+0),\"|\",$T(+1)\n");
    EXPECT_NE(screen.find(c.error), std::string::npos) << c.what << "\n" << screen;
    EXPECT_NE(screen.find(">W $T(+0),\"|\",$T(+1)\n|\n"), std::string::npos) << c.what << "\n" << screen;
    EXPECT_TRUE(homeLines().empty()) << c.what;
  }
  // The big file is not read to its end.
  EXPECT_LT(host.faults.reads, 200);
}

TEST_F(RoutinesTest, EveryByteValueLoadsRunsAndListsWithoutHarm) {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b * 7 + round) & 0xFF);
  file("JUNK.MMP", bytes);
  std::string screen = session("ZL JUNK\nZP\nW $T(+1),$T(+2),$T(+9)\nG ^JUNK\nD ^JUNK\nW \"alive\"\n");
  EXPECT_NE(screen.find(">W \"alive\"\nalive"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, LineWithoutSeparatorIsErrorZeroWhereItIsMet) {
  file("NOSEP.MMP", "A\tW \"a\"\r\nQUIT\r\nB\tW \"b\"\r\n");
  std::string screen = session("D ^NOSEP\nW $T(B)\nZP\n");
  EXPECT_NE(screen.find("a" + caret("QUIT", 4, "00") + "\nA+1^NOSEP\n"), std::string::npos) << screen;
  // The label search meets the line before it finds B.
  EXPECT_NE(screen.find(caret("W $T(B)", 7, "00")), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZP\nA           W \"a\"\nQUIT\nB           W \"b\"\n"), std::string::npos) << screen;
}

// ---------------------------------------------------------------- running

TEST_F(RoutinesTest, DoReturnsToItsCallerEvenWhenTheCallerIsReadAgain) {
  // S is larger than what a pool full of local variables has left.
  std::string comment = "\t;" + std::string(250, 'c') + "\r\n";
  file("S.MMP", "S\tW \"s\" D ^R W \" back \",$T(+0)\r\n\tQ\r\n" + comment + comment + comment + comment + comment);
  file("R.MMP", "R\tW \" r \",$T(+0)\r\n");
  // With the pool full of local variables S cannot be cached: it is dropped
  // when R is read into the routine area, and read again on return.
  std::string screen = session("F I=1:1:5000 S X(I)=I\nD ^S\n");
  EXPECT_NE(screen.find(">D ^S\ns r R back S\n"), std::string::npos) << screen;
  EXPECT_EQ(host.opened, (std::vector<std::string>{"ERRORS.DAT", "S.MMP", "R.MMP", "S.MMP"}));
  // With room, S waits in the cache and is run there.
  screen = session("D ^S\nD ^S\n");
  EXPECT_NE(screen.find(">D ^S\ns r R back S\n>D ^S\ns r R back S\n"), std::string::npos) << screen;
  EXPECT_EQ(host.opened, (std::vector<std::string>{"S.MMP", "R.MMP"}));
}

TEST_F(RoutinesTest, ErrorsInRoutinesReportLabelOffsetAndRoutine) {
  file("E.MMP", "TOP\tW 1\r\n\tW 2\r\nMID\tD SUB\r\n\tQ\r\nSUB\tW 3\r\n\tW 4\r\n\tW 1/0\r\n");
  std::string screen = session("D ^E\nD MID+1^E W \"x\"\nG SUB+2^E\n");
  EXPECT_NE(screen.find("1234\n\n W 1/0\n      *\nERR: 17\n\nSUB+2^E\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">D MID+1^E W \"x\"\nx\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">G SUB+2^E\n" + caret(" W 1/0", 6, "17") + "\nSUB+2^E\n"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, PositionedLinesKeepTheTargetsLocation) {
  // After a DO to A+2 an error there reads A+2; after DO ^ROU on an
  // unlabelled first line the label is empty and the offset 0.
  // A line of only a label and a TAB names the lines after it.
  file("P.MMP", "\tW 1/0\r\nA\tQ\r\n\tQ\r\n\tW 1/0\r\nB\tQ\r\nC\t\r\n\tW 1/0\r\n");
  std::string screen = session("D A+2^P\nD ^P\nD B^P W $ZNAME\nG C^P\n");
  EXPECT_NE(screen.find("ERR: 17\n\nC+1^P\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ERR: 17\n\nA+2^P\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ERR: 17\n\n^P\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">D B^P W $ZNAME\nP\n"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, TargetsThatDoNotExist) {
  file("T.MMP", "X\tQ\r\nY\tQ\r\n");
  std::string screen = session("G Y+1^T\nD A+2^T\nD ^NONE\nW $T(+0)\n");
  EXPECT_NE(screen.find(caret("G Y+1^T", 7, "34")), std::string::npos) << screen;
  EXPECT_NE(screen.find(caret("D A+2^T", 7, "34")), std::string::npos) << screen;
  EXPECT_NE(screen.find(caret("D ^NONE", 7, "38")), std::string::npos) << screen;
  // The routine area's routine was cached and the area lost its name.
  EXPECT_NE(screen.find(">W $T(+0)\n\n"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, ModifiedRoutineBlocksLoadingAnotherIntoTheArea) {
  file("C.MMP", "C\tW \"c\"\r\n");
  file("D.MMP", "D\tW \"d\"\r\n");
  std::string screen = session("D ^C\nZL D\nZI \" W 2\"\nD ^C\nD ^E\nZL D\nH\n");
  // C is cached (it was displaced by D), so DO ^C still works.
  EXPECT_NE(screen.find(">D ^C\nc\n>D ^E\n" + caret("D ^E", 4, "42")), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZL D\n" + caret("ZL D", 4, "42")), std::string::npos) << screen;
  EXPECT_NE(screen.find(">H\n" + caret("H", 1, "42")), std::string::npos) << screen;
  EXPECT_EQ(homeLines(), (std::vector<std::string>{"D\tW \"d\"", " W 2"}));
}

TEST_F(RoutinesTest, SavingACachedRoutineLeavesTheAreasChangesAlone) {
  file("R.MMP", "R\tW \"r\"\r\n");
  file("O.MMP", "O\tQ\r\n");
  std::string screen = session("ZL R\nZL O\nZI \" W 9\"\nG ^R\nZS R2\nW $T(+0)\nZS R\nH\n");
  EXPECT_NE(screen.find(">W $T(+0)\nR2\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(caret("ZS R", 4, "41")), std::string::npos) << screen;
  EXPECT_NE(screen.find(caret("H", 1, "42")), std::string::npos) << screen;
  EXPECT_EQ(fileBytes("R2.MMP"), padded("R\tW \"r\"\r\n\x1A"));
  EXPECT_TRUE(m->routineModified);
  EXPECT_EQ(homeLines(), (std::vector<std::string>{"O\tQ", " W 9"}));
}

// ---------------------------------------------------------------- the cache

TEST_F(RoutinesTest, CachedRoutinesAreFoundAgainWithoutReading) {
  for (std::string n : {"K1", "K2", "K3"}) file(n + ".MMP", n + "\tW \"" + n + "\"\r\n");
  std::string screen = session("D ^K1,^K2,^K3,^K1\nW \"|\" D ^K2\n");
  EXPECT_NE(screen.find(">D ^K1,^K2,^K3,^K1\nK1K2K3K1\n>W \"|\" D ^K2\n|K2\n"), std::string::npos) << screen;
  EXPECT_EQ(host.opened, (std::vector<std::string>{"K1.MMP", "K2.MMP", "K3.MMP"}));
}

// The pool evicts cached routines least recently used first, never the one
// pinned as running; an evicted routine leaves the routine list.
TEST_F(RoutinesTest, EvictionOrderAndThePin) {
  for (std::string n : {"K1", "K2", "K3", "K4"}) file(n + ".MMP", n + "\tQ\r\n");
  session("ZL K1\nZL K2\nZL K3\nZL K4\n");  // K1..K3 cached, K1 least recent
  auto has = [&](const char* n) {
    uint8_t name[9] = {2, static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1])};
    return tessera::findRoutine(*m, name);
  };
  ASSERT_NE(has("K1"), 0);
  tessera::setCurrent(*m, has("K1"));  // running K1 from the cache pins it
  EXPECT_EQ(m->rt.pinned, has("K1"));
  tessera::poolTouchObject(*m, has("K2"));
  tessera::poolTouchObject(*m, has("K3"));  // K1 is now the least recent
  // Take memory (objects that are never evicted) until a routine has to go.
  while (has("K2") && tessera::poolAllocObject(*m, 16, 'S') != 0) {
  }
  EXPECT_EQ(has("K2"), 0);
  EXPECT_NE(has("K1"), 0);
  EXPECT_NE(has("K3"), 0);
  // Without the pin, the current routine can be evicted too; the routine
  // area's routine then becomes current.
  tessera::releasePinnedRoutine(*m);
  while (tessera::poolAllocObject(*m, 200, 'S') != 0) {
  }
  EXPECT_EQ(has("K1"), 0);
  EXPECT_EQ(has("K3"), 0);
  EXPECT_EQ(m->rt.current, m->rt.home);
  EXPECT_EQ(m->rt.textStart, m->routineBuf);
  EXPECT_EQ(homeLines(), std::vector<std::string>{"K4\tQ"});
  EXPECT_EQ(m->word(m->rt.home + 11), m->rt.home) << "the routine list holds only the area";
}

TEST_F(RoutinesTest, RunningCachedRoutineSurvivesAFullPool) {
  file("RUN.MMP", "RUN\tF I=1:1:5000 S X(I)=I\r\n\tW \"still \",$T(+0)\r\n");
  file("OTHER.MMP", "O\tQ\r\n");
  // RUN is displaced into the cache by OTHER, then run from there.
  std::string screen = session("ZL RUN\nZL OTHER\nD ^RUN\nW $T(+1)\n");
  EXPECT_NE(screen.find("ERR: 31"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n\nRUN^RUN\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">W $T(+1)\nRUN F I=1:1:5000 S X(I)=I\n"), std::string::npos) << screen;
  // A label-only DO typed while a cached routine is current runs it pinned.
  file("LBL.MMP", "LBL\tQ\r\nFILL\tF I=1:1:5000 S X(I)=I\r\n");
  screen = session("ZL LBL\nZL OTHER\nG ^LBL\nD FILL\nW $T(+0)\n");
  EXPECT_NE(screen.find("\nFILL^LBL\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">W $T(+0)\nLBL\n"), std::string::npos) << screen;
}

// ---------------------------------------------------------------- $TEXT

TEST_F(RoutinesTest, TextOfLines) {
  file("TX.MMP",
       "START\tS X=1\r\n\tW X\r\nEND\tQ\r\nLONGLABEL1 Q 1\r\nA  \t W 1\r\nONLY\t\r\n010\tQ\r\n");
  struct Case {
    const char* arg;
    const char* text;
  } cases[] = {
      {"START", "START S X=1"}, {"START+1", " W X"},       {"START+3", "LONGLABEL1 Q 1"},
      {"+3", "END Q"},          {"+0", "TX"},              {"+8", ""},
      {"+-1", ""},              {"START+-1", ""},          {"LONGLABE", "LONGLABEL1 Q 1"},
      {"LONGLABEL9", "LONGLABEL1 Q 1"}, {"A", "A W 1"},     {"ONLY", "ONLY "},
      {"10", ""},               {"010", "010 Q"},          {"NOPE", ""},
      {"START+7", ""},          {"START+6", "010 Q"},      {"@\"END\"+0", "END Q"},
  };
  std::string lines = "ZL TX\n";
  for (const Case& c : cases) lines += std::string("W \"[\",$T(") + c.arg + "),\"]\"\n";
  std::string screen = session(lines);
  for (const Case& c : cases) {
    std::string want = std::string(">W \"[\",$T(") + c.arg + "),\"]\"\n[" + c.text + "]\n";
    EXPECT_NE(screen.find(want), std::string::npos) << c.arg << "\n" << screen;
  }
}

TEST_F(RoutinesTest, TextRefusesARoutineName) {
  std::string screen = session("ZI \"A Q\"\nW $T(A^X)\n");
  EXPECT_NE(screen.find("ERR: 12"), std::string::npos) << screen;
}

// ---------------------------------------------------------------- editing

TEST_F(RoutinesTest, LinesTypedWithATabAreStoredNotRun) {
  std::string screen = session("A\tW \"one\"\n\tW \"two\"\nA\tW \"again\"\nZP\nD A\n");
  EXPECT_NE(screen.find(">A W \"one\"\n\n> W \"two\"\n\n>"), std::string::npos) << screen;
  EXPECT_NE(screen.find(caret("A W \"again\"", 0, "33")), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZP\nA           W \"one\"\n            W \"two\"\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">D A\nonetwo\n"), std::string::npos) << screen;
  EXPECT_TRUE(m->routineModified);
}

TEST_F(RoutinesTest, InsertionErrors) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"ZI \"X\"", "ERR: 00"},      {"ZI \"\"", "ERR: 00"},       {"ZI \"(X W 1\"", "ERR: 28"},
      {"ZI \"A W 2\"", "ERR: 33"},  {"ZI \"A1 W\":NONE", "ERR: 34"}, {"ZI \"ABCDEFGHX Q\"", "ERR: 33"},
  };
  for (const Case& c : cases) {
    std::string screen = session(std::string("ZI \"A W 1\",\"ABCDEFGH Q\"\n") + c.line + "\n");
    EXPECT_NE(screen.find(c.error), std::string::npos) << c.line << "\n" << screen;
    EXPECT_EQ(homeLines().size(), 2u) << c.line;
  }
}

TEST_F(RoutinesTest, InsertAndRemoveWithTheEditPointer) {
  std::string screen = session(
      "ZI \"A W 1\",\"B W 2\",\"C W 3\"\n"
      "ZM : ZI \"D W 4\",\"E W 5\"\n"
      "ZM  ZI \"Z W 0\"\n"
      "ZI \"Y W 9\":C\n"
      "ZR *\n"
      "ZM B+1 ZP *\n");
  EXPECT_NE(screen.find(">ZM B+1 ZP *\nY           W 9\n"), std::string::npos) << screen;
  EXPECT_EQ(homeLines(), (std::vector<std::string>{"Z W 0", "A W 1", "B W 2", "Y W 9", "D W 4", "E W 5"}));
}

TEST_F(RoutinesTest, RemoveRanges) {
  struct Case {
    const char* args;
    std::vector<std::string> left;
    const char* error;
  } cases[] = {
      {"B", {"A W 1", " W 1a", "C W 3", "D W 4"}, nullptr},
      {"A+1:C", {"A W 1", "D W 4"}, nullptr},
      {"C:", {"A W 1", " W 1a", "B W 2"}, nullptr},
      {"A:", {}, nullptr},
      {"B,D", {"A W 1", " W 1a", "C W 3"}, nullptr},
      {"C:B", {"A W 1", " W 1a", "B W 2", "C W 3", "D W 4"}, "ERR: 34"},
      {"X", {"A W 1", " W 1a", "B W 2", "C W 3", "D W 4"}, "ERR: 34"},
      {"D+1", {"A W 1", " W 1a", "B W 2", "C W 3", "D W 4"}, "ERR: 34"},
  };
  for (const Case& c : cases) {
    std::string screen = session(std::string("ZI \"A W 1\",\" W 1a\",\"B W 2\",\"C W 3\",\"D W 4\"\nZR ") + c.args + "\n");
    EXPECT_EQ(homeLines(), c.left) << c.args;
    if (c.error) {
      EXPECT_NE(screen.find(c.error), std::string::npos) << c.args << "\n" << screen;
    } else {
      EXPECT_EQ(screen.find("ERR"), std::string::npos) << c.args << "\n" << screen;
    }
  }
}

TEST_F(RoutinesTest, RemoveAllForgetsNameAndChanges) {
  file("NM.MMP", "NM\tQ\r\n");
  session("ZL NM\nZI \" W 1\"\nZR\nZL NM\n");
  EXPECT_EQ(homeLines(), std::vector<std::string>{"NM\tQ"});
  EXPECT_FALSE(m->routineModified);
}

TEST_F(RoutinesTest, ListingLayout) {
  std::string screen = session(
      "ZI \"START W 1\",\" W 2\",\"TWELVECHARSX Q\",\"THIRTEENCHARS Q\",\"ONLY\"_$C(9),\"A\"_$C(9,32,9)_\"W 3\"\n"
      "ZP\nW $X,\",\",$Y\n");
  EXPECT_NE(screen.find(">ZP\n"
                        "START       W 1\n"
                        "            W 2\n"
                        "TWELVECHARSX     Q\n"
                        "THIRTEENCHARS     Q\n"
                        "ONLY        \n"
                        "A           W 3\n"
                        "\n>W $X,\",\",$Y\n0,"),
            std::string::npos)
      << screen;
}

TEST_F(RoutinesTest, BreakForbidsInsertionAndRemoval) {
  file("BR.MMP", "BR\tW \"in\" B  W \"out\"\r\n");
  std::string screen = session("D ^BR\nX\tQ\nZR\nZI \"Y Q\"\nZP\nZG\n");
  size_t n = 0;
  for (size_t at = screen.find("ERR: 44"); at != std::string::npos; at = screen.find("ERR: 44", at + 1)) ++n;
  EXPECT_EQ(n, 3u) << screen;
  EXPECT_NE(screen.find("ZP\nBR          W \"in\" B  W \"out\"\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("out"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, ZDeleteRemovesFilesOnly) {
  file("GONE.MMP", "G\tQ\r\n");
  session("ZL GONE\nZD GONE,NEVER\nW $ZE(\"GONE.MMP\"),$T(+1)\n");
  EXPECT_FALSE(host.hostFileExists(2, "GONE.MMP"));
  EXPECT_EQ(homeLines(), std::vector<std::string>{"G\tQ"});
}

// ---------------------------------------------------------------- drives

TEST_F(RoutinesTest, ZOptionShowsAndSetsDrives) {
  std::string screen = session("ZO\nW $X,\",\",$Y\nZO \"b\" W $ZR,$ZG\nZO (:\"d\") W $ZR,$ZG\nZO (\"C\":\"C\") W $ZR,$ZG\n"
                               "ZO \"BC\"\nW $ZR,$ZG\n");
  EXPECT_NE(screen.find(">ZO\nROUTINES ON C\nGLOBALS ON C\n\n>W $X,\",\",$Y\n0,"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZO \"b\" W $ZR,$ZG\nBC\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZO (:\"d\") W $ZR,$ZG\nBD\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZO (\"C\":\"C\") W $ZR,$ZG\nCC\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ERR: 20"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">W $ZR,$ZG\nCC"), std::string::npos) << screen;
}

TEST_F(RoutinesTest, RoutinesLiveOnTheRoutineDrive) {
  file("ONB.MMP", "ONB\tW \"from B\"\r\n", 1);
  std::string screen = session("D ^ONB\nZO \"B\" D ^ONB\nZI \"X Q\" ZS SAVED\n");
  EXPECT_NE(screen.find("ERR: 38"), std::string::npos) << screen;
  EXPECT_NE(screen.find(">ZO \"B\" D ^ONB\nfrom B\n"), std::string::npos) << screen;
  EXPECT_TRUE(host.hostFileExists(1, "SAVED.MMP"));
  EXPECT_FALSE(host.hostFileExists(2, "SAVED.MMP"));
}

TEST_F(RoutinesTest, ZExists) {
  file("ABC.MMP", "A\tQ\r\n");
  file("DATA.TXT", "x");
  file("OTHER.DAT", "x", 1);
  struct Case {
    const char* name;
    char result;
  } cases[] = {
      {"ABC", '0'},     {"ABC.MMP", '1'}, {"abc.mmp", '1'}, {"A?C.MMP", '1'}, {"???.???", '1'},
      {"ABC.MM", '0'},  {"DATA.TXT", '1'}, {"OTHER.DAT", '0'}, {"", '0'},     {"../ABC.MMP", '0'},
      {"ABCDEFGHIJ.MMP", '0'},
  };
  std::string lines;
  for (const Case& c : cases) lines += std::string("W $ZEXISTS(\"") + c.name + "\")\n";
  std::string screen = session(lines);
  for (const Case& c : cases) {
    std::string want = std::string(">W $ZEXISTS(\"") + c.name + "\")\n" + c.result + "\n";
    EXPECT_NE(screen.find(want), std::string::npos) << c.name << "\n" << screen;
  }
}

}  // namespace
