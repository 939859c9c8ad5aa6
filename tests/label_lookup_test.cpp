// Label lookup stays right while routines change under it: DO and GOTO to
// a label after the lines before it were removed, and the same label in
// routines that take turns being current.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/partition.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

// Runs the interpreter on the typed lines; returns the screen without CRs.
std::string session(const std::string& lines) {
  auto m = std::make_unique<tessera::Machine>();
  tessera::TestHost host;
  tessera::testing::runTyped(*m, host, lines);
  return tessera::testing::screenWithoutCr(host);
}

TEST(LabelLookup, FollowsEditsAndRoutineChanges) {
  struct Case {
    const char* lines;
    const char* want;  // what the W "<",..,">" line shows
  } cases[] = {
      // The lines before the label go away between two lookups.
      {"ZI \"A S Y=1 Q\",\"B S Y=2 Q\",\"C S Y=3 Q\"\nD B S Z=Y ZR A D B W \"<\",Z,Y,\">\"\n", "<22>"},
      {"ZI \"A S Y=1 Q\",\" Q\",\"B S Y=2 Q\",\"C S Y=3 Q\"\nD B S Z=Y ZR A:A+1 D B W \"<\",Z,Y,\">\"\n", "<22>"},
      // ... and come back after it: the routine keeps its size.
      {"ZI \"A S Y=1 Q\",\"B S Y=2 Q\",\"C S Y=3 Q\"\nD B S Z=Y ZR A ZI \"A S Y=1 Q\":C D B W \"<\",Z,Y,\">\"\n",
       "<22>"},
      // The same label in two routines, current by turns.
      {"ZI \"A S Y=1 Q\",\"B S Y=2 Q\"\nZS LR1\nZR\nZI \"B S Y=3 Q\"\nZS LR2\n"
       "D B^LR1 S Z=Y D B^LR2 S Z=Z_Y D B^LR1 W \"<\",Z,Y,\">\"\n",
       "<232>"},
  };
  for (const Case& c : cases) {
    std::string screen = session(c.lines);
    EXPECT_NE(screen.find(c.want), std::string::npos) << c.lines << "\n" << screen;
  }
}

TEST(LabelLookup, RemovedLabelIsAnError) {
  std::string screen = session("ZI \"A S Y=1 Q\",\"B S Y=2 Q\"\nD B ZR B D B\n");
  EXPECT_NE(screen.find("ERR: 34"), std::string::npos) << screen;
}

}  // namespace
