// A DO argument met again enters its target line where that line's commands
// were found to start.  That knowledge must follow every change of the
// target line, and a call entered that way must behave as one entered by a
// fresh scan: the same label, offsets and error reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/partition.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

using tessera::Machine;
using tessera::testing::RecordingHost;

// Runs the typed lines with the routine file R.MMP holding `routine`.
std::string session(const std::string& lines, const std::string& routine = "R\tQ\r\n") {
  auto m = std::make_unique<Machine>();
  RecordingHost host;
  host.writeFile(2, "R.MMP", routine);
  tessera::testing::runTyped(*m, host, lines);
  return tessera::testing::screenWithoutCr(host);
}

// Each case calls the same target from one DO argument several times (so
// that later calls take the remembered entry) with a change in between.
TEST(CallBodyTest, RememberedEntryFollowsTheTargetLine) {
  struct Case {
    const char* what;
    const char* lines;
    const char* want;
  } cases[] = {
      {"the called code moves the target's commands",
       "ZI \"T F J=1:1:6 D B S Z=Z_Y D:J=3 E\",\"E ZR B ZI \"\"B S Y=J*2 Q\"\" Q\",\"B     S Y=J Q\"\n"
       "S Z=\"\" D T W \"<\",Z,\">\"\n",
       "<12381012>"},
      {"the target's label grows and its commands move",
       "ZI \"T F J=1:1:5 D B S Z=Z_Y\",\"B S Y=J Q\"\nS Z=\"\" D T ZR B ZI \"BB S Y=0 Q\",\"B S Y=J+1 Q\" D T "
       "W \"<\",Z,\">\"\n",
       "<1234523456>"},
      {"the target line loses its commands: the next line runs",
       "ZI \"T F J=1:1:4 D B S Z=Z_Y\",\"B S Y=J Q\"\nS Z=\"\" D T ZR B ZI \"B \",\"C S Y=9 Q\" D T "
       "W \"<\",Z,\">\"\n",
       "<12349999>"},
  };
  for (const Case& c : cases) {
    std::string screen = session(c.lines);
    EXPECT_NE(screen.find(c.want), std::string::npos) << c.what << "\n" << screen;
  }
}

// An error in a target entered the remembered way is reported as one in a
// target entered by a fresh scan: the fourth call fails as the first does.
TEST(CallBodyTest, ErrorInRememberedTargetIsReportedAlike) {
  const char* targets[] = {"\"B S Y=1/(J-@) Q\"", "\"B S K=1\",\" S Y=1/(J-@) Q\""};
  for (const char* target : targets) {
    auto report = [&](int failAt) {
      std::string t = target;
      t.replace(t.find('@'), 1, std::to_string(failAt));
      std::string screen = session("ZI \"T F J=1:1:5 D B\"," + t + "\nD T\n");
      size_t at = screen.find("ERR");
      return at == std::string::npos ? std::string("none:\n") + screen : screen.substr(at);
    };
    std::string first = report(1), fourth = report(4);
    EXPECT_EQ(first.rfind("none", 0), std::string::npos) << first;
    EXPECT_EQ(first, fourth) << target;
  }
  // A routine called by name only: its first line's label becomes current.
  auto report = [](int failAt) {
    std::string screen =
        session("ZI \"T F J=1:1:5 D ^R\"\nZS TT\nD T\n", "R\tS Y=1/(J-" + std::to_string(failAt) + ") Q\r\n");
    size_t at = screen.find("ERR");
    return at == std::string::npos ? std::string("none:\n") + screen : screen.substr(at);
  };
  std::string first = report(1), fourth = report(4);
  EXPECT_NE(first.find("R^R"), std::string::npos) << first;
  EXPECT_EQ(first, fourth);
}

}  // namespace
