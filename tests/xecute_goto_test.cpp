// A GOTO in XECUTE text moves that XECUTE level into the routine: the level
// runs routine lines until a QUIT or their end, and only then returns to its
// XECUTE command.  Every level keeps that state of its own, so XECUTE and DO
// levels opened from those lines end as usual, and nothing is left open
// behind them.  Also: the direct-mode line copy leaves the stack whatever
// the line did, and error 1 in a DO's frame push is reported at the DO.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/partition.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

using tessera::Machine;
using tessera::TestHost;

// A routine file: lines ended by CR LF, then Ctrl-Z.
std::string routineFile(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + '\x1a';
}

struct Routine {
  const char* name;   // file name without .MMP
  const char* lines;  // TAB after the label, LF between lines
};

// Runs the typed lines with the routines given on drive C; the screen
// without CRs.
std::string session(const std::string& lines, std::initializer_list<Routine> routines = {}) {
  auto m = std::make_unique<Machine>();
  TestHost host;
  for (const Routine& r : routines) host.writeFile(2, std::string(r.name) + ".MMP", routineFile(r.lines));
  host.writeFile(2, "Z.MMP", routineFile("Z\tQ\nERR\tW 1/0\n"));
  tessera::testing::runTyped(*m, host, lines);
  return tessera::testing::screenWithoutCr(host);
}

// What the line typed as `line` wrote, up to the next prompt.
std::string outputOf(const std::string& screen, const std::string& line) {
  size_t at = screen.find(">" + line + "\n");
  if (at == std::string::npos) return "<line not found>";
  at += line.size() + 2;
  size_t end = screen.find("\n>", at);
  return screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// How deep an XECUTE recursion gets before error 1: the same number after
// any history that leaves nothing on the stack.  Each XECUTE frame holds the
// current label and routine name, so histories are compared with ones that
// leave the same names current.
const char* const kProbe = "S N=0,X=\"S N=N+1 X X\" X X\nW \"depth \",N\n";

std::string probeDepth(const std::string& screen) { return outputOf(screen, "W \"depth \",N"); }

const std::string& freshDepth() {
  static const std::string depth = probeDepth(session(kProbe));
  return depth;
}

TEST(XecuteGoto, EachXecuteLevelKeepsItsOwnGoto) {
  struct Case {
    const char* what;
    Routine routine;
    const char* want;
  } cases[] = {
      {"an XECUTE run from the lines a GOTO reached ends with its text",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tX \"W 1\" W 2\n\tW 3\n\tQ\n"},
       "123back"},
      {"the same through a DO from those lines",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tD B W \"a2\"\n\tW \"a3\" Q\nB\tX \"W 1\" W \"b\" Q\n"},
       "1ba2a3back"},
      {"a nested GOTO leaves the outer level in the routine",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tX \"G B\" W \"a2\"\n\tW \"a3\" Q\nB\tW \"b\" Q\n"},
       "ba2a3back"},
      {"a QUIT in the inner text ends only the inner level",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tX \"W 1 Q  W 9\" W 2\n\tW 3 Q\n"},
       "123back"},
      {"the end of the routine ends the moved level",
       {"XG", "XG\tX \"G E\" W \"back\" Q\nE\tX \"W 1\" W \"e\"\n"},
       "1eback"},
      {"a second GOTO from the moved lines stays at that level",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tX \"W 1\" G C\nB\tW \"no\" Q\nC\tW 3 Q\n"},
       "13back"},
      {"indirection in the moved lines",
       {"XG", "XG\tX \"G A\" W \"back\" Q\nA\tS T=\"C\",Y=\"W 2\" X \"W 1\" X Y D @T W 4\n\tQ\nC\tW 3 Q\n"},
       "1234back"},
      {"the error trap runs at the moved level",
       {"XG", "XG\tS $ZE=\"TR\" X \"G A\" W \"back\" Q\nA\tX \"W 1\" W 1/0 W \"never\"\nTR\tW \"trap\" Q\n"},
       "1trapback"},
      {"XECUTE levels inside XECUTE text, the outer one moved",
       {"XG", "XG\tX \"X \"\"G A\"\" W 5\" W \"back\" Q\nA\tX \"W 1\" W 2 Q\n"},
       "125back"},
  };
  const std::string reference = probeDepth(session(std::string("D ^XG\nQ\n") + kProbe, {{"XG", "XG\tQ\n"}}));
  for (const Case& c : cases) {
    std::string screen = session(std::string("D ^XG\nQ\n") + kProbe + "D ERR^Z\n", {c.routine});
    EXPECT_EQ(outputOf(screen, "D ^XG"), c.want) << c.what << "\n" << screen;
    // Nothing is left open: QUIT ends only the line, the depth probe
    // reaches as deep as after a routine XG that only quits, and an error
    // shows its routine location.
    EXPECT_EQ(outputOf(screen, "Q"), "") << c.what;
    EXPECT_EQ(probeDepth(screen), reference) << c.what;
    EXPECT_NE(outputOf(screen, "D ERR^Z").find("\nERR^Z\n"), std::string::npos) << c.what << "\n" << screen;
  }
}

TEST(XecuteGoto, ErrorReportAndBreakInsideAMovedLevel) {
  // An error in the moved lines is reported with their location, and the
  // levels it ends are all discarded.
  std::string screen = session("D ^XR\n", {{"XR", "XR\tX \"G A\" W \"back\" Q\nA\tX \"W 1\" W 1/0\n"}});
  std::string report = outputOf(screen, "D ^XR");
  EXPECT_EQ(report.substr(0, 1), "1") << screen;
  EXPECT_NE(report.find("A X \"W 1\" W 1/0\n               *\n"), std::string::npos) << screen;
  EXPECT_NE(report.find("\nA^XR\n"), std::string::npos) << screen;

  // An XECUTE run at the break prompt does not disturb the suspended level:
  // ZGO resumes it in the routine lines.
  const Routine xb{"XB", "XB\tX \"G A\" W \"back\" Q\nA\tX \"W 1\" B  W 2\n\tW 3 Q\n"};
  screen = session(std::string("D ^XB\nX \"W 5\"\nZGO\n") + kProbe, {xb});
  EXPECT_EQ(outputOf(screen, "X \"W 5\""), "5") << screen;
  EXPECT_EQ(outputOf(screen, "ZGO"), "23back") << screen;
  EXPECT_EQ(probeDepth(screen), probeDepth(session(std::string("D ^XB\nZGO\n") + kProbe, {xb})));
}

TEST(DirectLineCopy, CommentLinesLeaveNothingOnTheStack) {
  // Comments long enough that a copy left behind costs the probe a level.
  const std::string c = ";" + std::string(70, 'c') + "\n";
  const std::string histories[] = {
      c,                                   // the very first line
      "W 1/0\n" + c,                       // after an error
      "W 1/0\n" + c + c + c,               // several after an error
      "W 1/0\n;" + std::string(199, 'c') + "\n",
      "W 1/0\n   " + c,                    // spaces before the semicolon
      "W 1\n" + c,                         // after a line that ran
      "X \"W 1/0\"\n" + c,                 // after an error in XECUTE text
      "W 1/0\n",
  };
  for (const std::string& history : histories) {
    std::string screen = session(history + kProbe);
    EXPECT_EQ(probeDepth(screen), freshDepth()) << history;
  }

  // At a break prompt the break frame stays; comment lines typed there take
  // nothing more, before ZGO or after it.
  const Routine brk{"BR", "BR\tB  W \"resumed\"\n"};
  std::string atBreak = probeDepth(session(std::string("D ^BR\n") + kProbe, {brk}));
  EXPECT_EQ(probeDepth(session("D ^BR\n" + c + c + c + kProbe, {brk})), atBreak);
  std::string screen = session("D ^BR\n" + c + c + "ZGO\n" + c + kProbe, {brk});
  EXPECT_EQ(outputOf(screen, "ZGO"), "resumed");
  EXPECT_EQ(probeDepth(screen), probeDepth(session(std::string("D ^BR\nZGO\n") + kProbe, {brk})));
}

TEST(DoFrameFull, ErrorOneIsReportedAtTheDo) {
  // The recursion runs out of stack while a DO pushes its frame, with the
  // target before and after the calling line.
  const Routine routines[] = {{"T", "T\tQ\nB\tQ\nA\tS N=N+1 D B D A\n"}, {"T", "T\tQ\nA\tS N=N+1 D B D A\nB\tQ\n"}};
  for (const Routine& r : routines) {
    std::string screen = session("S N=0 D A^T\nW N\nS N=0 D A^T\nW N\n", {r});
    std::string report = outputOf(screen, "S N=0 D A^T");
    EXPECT_NE(report.find("\nA S N=N+1 D B D A\n             *\n"), std::string::npos) << screen;
    EXPECT_NE(report.find("\nA^T\n"), std::string::npos) << screen;
    EXPECT_EQ(report.find("B^T"), std::string::npos) << screen;
    // The depth at which it happens is that of the stack room, the same for
    // the remembered calls of the second run as for the first.
    size_t first = screen.find(">W N\n38\n");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_NE(screen.find(">W N\n38\n", first + 1), std::string::npos) << screen;
  }
}

}  // namespace
