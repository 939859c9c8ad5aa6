// The level a DO enters starts on the line the DO placed: where that line's
// scan is remembered it is entered straight away, otherwise (and for a line
// without commands, or no line at all) the usual line step runs.  Each case
// calls the same target twice, so the second call finds the scan remembered;
// both calls must behave alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/partition.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

// Runs the typed lines, with routine P's file holding `routine`; the
// screen without CRs.
std::string session(const std::string& lines, const std::string& routine = "") {
  auto m = std::make_unique<tessera::Machine>();
  tessera::testing::RecordingHost host;
  if (!routine.empty()) host.writeFile(2, "P.MMP", routine);
  tessera::testing::runTyped(*m, host, lines);
  return tessera::testing::screenWithoutCr(host);
}

TEST(CalledLevel, PlacedLinesWithAndWithoutCommands) {
  struct Case {
    const char* what;
    const char* lines;
    const char* want;
  } cases[] = {
      {"the target line holds a label and a space only: the next line runs",
       "ZI \"T F J=1:1:2 D B\",\" Q\",\"B \",\" S Y=Y_J Q\"\nS Y=\"\" D T W \"<\",Y,\">\"\n", "<12>"},
      {"the target line holds a comment only: the next line runs",
       "ZI \"T F J=1:1:2 D B\",\" Q\",\"B ;c\",\" S Y=Y_J Q\"\nS Y=\"\" D T W \"<\",Y,\">\"\n", "<12>"},
      {"the target is the last line and has no commands: the level ends",
       "ZI \"T F J=1:1:2 D B S Y=Y_J\",\"B \"\nS Y=\"\" D T W \"<\",Y,\">\"\n", "<12>"},
      {"a DO inside a FOR of a called level, the outer FOR going on after it",
       "ZI \"T F J=1:1:2 D B S Z=Z_J\",\" Q\",\"B F K=1:1:2 D C\",\" Q\",\"C S Z=Z_K Q\"\nS Z=\"\" D T W \"<\",Z,\">\"\n",
       "<121122>"},
      {"a DO on a line reached by GOTO inside XECUTE",
       "ZI \"T X \"\"G U\"\" S Y=Y_\"\"x\"\"\",\" Q\",\"U F J=1:1:2 D B\",\" Q\",\"B S Y=Y_J Q\"\nS Y=\"\" D T W \"<\",Y,\">\"\n",
       "<12x>"},
  };
  for (const Case& c : cases) {
    std::string screen = session(c.lines);
    EXPECT_NE(screen.find(c.want), std::string::npos) << c.what << "\n" << screen;
  }
}

// A placed line whose label runs into the line end is never remembered: the
// DO that reaches it fails there, after the calls before it ran.
TEST(CalledLevel, PlacedLineWithoutSpaceAfterItsLabel) {
  std::string screen = session("ZL P\nS Y=\"\" D T\nW \"<\",Y,\">\"\n",
                               "T\tF J=1:1:2 D C,B:J=2\r\n\tQ\r\nC\tS Y=Y_J Q\r\nB\r\n");
  EXPECT_NE(screen.find("ERR: 00"), std::string::npos) << screen;
  EXPECT_NE(screen.find("<12>"), std::string::npos) << screen;
}

}  // namespace
