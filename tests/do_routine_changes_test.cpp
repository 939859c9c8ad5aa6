// DO and QUIT while routines change under them: a DO argument met again in
// a routine line reaches the same target only while no routine text, name or
// the routine list has changed; edits, replaced and evicted routines and
// edits made by the called code itself must all be seen.  The last test
// checks that a DO met again runs out of stack exactly where the first one
// does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/config_block.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "routines/routine_area.h"
#include "support/direct_session.h"

namespace {

using tessera::Machine;
using tessera::testing::RecordingHost;

class CallsCacheTest : public ::testing::Test {
 protected:
  RecordingHost host;
  std::unique_ptr<Machine> m;

  // Runs the interpreter on the typed lines until the input ends; returns
  // the screen without CRs.
  std::string session(const std::string& lines) {
    m = std::make_unique<Machine>();
    host.out.clear();
    host.opened.clear();
    tessera::testing::runTyped(*m, host, lines);
    return tessera::testing::screenWithoutCr(host);
  }

  void file(const std::string& name, const std::string& bytes) { host.writeFile(2, name, bytes); }

  int opened(const std::string& name) {
    int n = 0;
    for (const std::string& o : host.opened) n += o == name;
    return n;
  }
};

// Each case runs routine lines twice or more from the same DO arguments with
// a change in between; the W "<",..,">" line shows what was reached.
TEST_F(CallsCacheTest, DoArgumentsMetAgainFollowEveryChange) {
  struct Case {
    const char* what;
    const char* lines;
    const char* want;
  } cases[] = {
      {"the target line is replaced, its commands start elsewhere",
       "ZI \"T D B Q\",\"B  S Y=1 Q\"\nD T S Z=Y ZR B ZI \"B S Y=2 Q\" D T W \"<\",Z,Y,\">\"\n", "<12>"},
      {"the target of a typed DO is replaced, its commands start elsewhere",
       "ZI \"B  S Y=1 Q\"\nD B S Z=Y ZR B ZI \"B S Y=2 Q\" D B W \"<\",Z,Y,\">\"\n", "<12>"},
      {"the calling line is replaced by one of the same shape",
       "ZI \"T D B Q\",\"B S Y=1 Q\",\"C S Y=2 Q\"\nD T S Z=Y ZR T ZI \"T D C Q\" D T W \"<\",Z,Y,\">\"\n",
       "<12>"},
      {"lines come before the target",
       "ZI \"T D B Q\",\"B S Y=1 Q\"\nD T S Z=Y ZI \"A S Y=3 Q\",\"AA S Y=4 Q\":T D T W \"<\",Z,Y,\">\"\n", "<11>"},
      {"the target label is removed",
       "ZI \"T D B Q\",\"B S Y=1 Q\"\nD T S Z=Y ZR B D T W \"<\",Z,\">\"\n", "ERR: 34"},
      {"the called code replaces the next target",
       "ZI \"T F J=1:1:3 D B S Z=Z_Y\",\"B ZR C ZI \"\"C S Y=J*2 Q\"\":B D C Q\",\"C S Y=0 Q\"\n"
       "S Z=\"\" D T W \"<\",Z,\">\"\n",
       "<246>"},
  };
  for (const Case& c : cases) {
    std::string screen = session(c.lines);
    EXPECT_NE(screen.find(c.want), std::string::npos) << c.what << "\n" << screen;
  }
}

// A routine read into the routine area in place of another of the same
// layout: the DO at the same place of the same first line leads elsewhere.
TEST_F(CallsCacheTest, RoutineReplacedAtTheSamePlace) {
  file("P1.MMP", "T\tD B Q\r\nB\tS Y=1 Q\r\n");
  file("P2.MMP", "T\tD B Q\r\nXX\tS Y=5 Q\r\nB\tS Y=2 Q\r\n");
  std::string screen = session("ZL P1\nD T S Z=Y ZL P2 D T W \"<\",Z,Y,\">\"\n");
  EXPECT_NE(screen.find("<12>"), std::string::npos) << screen;
  // The called routine is saved under another name: calling it by its old
  // name reads its file again instead of running the renamed routine.
  file("Q1.MMP", "Q1\tQ\r\nB\tS Y=1 Q\r\n");
  screen = session("ZI \"T F J=1:1:2 D B^Q1\"\nZS TT\nD T S Z=Y ZL Q1 ZS Q3 D T^TT W \"<\",Z,Y,\">\"\n");
  EXPECT_NE(screen.find("<11>"), std::string::npos) << screen;
  EXPECT_EQ(opened("Q1.MMP"), 2) << screen;
}

// The routine called by name is evicted from the cache between two calls
// from the same place; ZLOAD of another routine during a call.
TEST_F(CallsCacheTest, EvictedAndReloadedTargets) {
  // Reading sixty large routines in turn fills the pool with cached ones
  // and evicts the least recently used: R.
  std::string comment = "\t;" + std::string(250, 'c') + "\r\n";
  for (int k = 1; k <= 60; ++k) {
    std::string name = "F";
    name += std::to_string(k);
    file(name + ".MMP", name + "\tQ\r\n" + comment + comment + comment + comment);
  }
  file("T.MMP",
       "T\tS Y=0 F J=1:1:3 D B^R,FILL:J=2\r\n\tW \"<\",Y,\">\"\r\n\tQ\r\n"
       "FILL\tF K=1:1:60 S N=\"^F\"_K D @N\r\n\tQ\r\n");
  file("R.MMP", "R\tQ\r\nB\tS Y=Y+1 Q\r\n");
  std::string screen = session("D ^T\n");
  EXPECT_NE(screen.find("<3>"), std::string::npos) << screen;
  EXPECT_EQ(opened("R.MMP"), 2) << "R was evicted and read again\n" << screen;

  file("P1.MMP", "P1\tF J=1:1:2 D B W Y\r\n\tQ\r\nB\tS Y=J ZL P2 Q\r\n");
  file("P2.MMP", "P2\tQ\r\n");
  screen = session("D ^P1\nW \"<\",$T(+0),\">\"\n");
  EXPECT_NE(screen.find(">D ^P1\n12\n>W \"<\",$T(+0),\">\"\n<P2>\n"), std::string::npos) << screen;
}

// Where the stack runs out, a DO met again fails exactly as the first one:
// the same error at the same text position, with the same state left (but
// for the stack top, which every error handler resets).
TEST_F(CallsCacheTest, DoMetAgainRunsOutOfStackWhereTheFirstDoes) {
  struct Outcome {
    int code = -1;  // -1: no error
    uint16_t tp = 0, doDepth = 0, current = 0, editPtr = 0;
    uint8_t label = 0;
    bool operator==(const Outcome&) const = default;
  };
  const char* args[] = {"LONGLAB8^LONGNAME", "LONGLAB8", "^LONGNAME", "S^LONGNAME", "LONGLAB8^LONGNAME:1"};
  for (const char* arg : args) {
    session(std::string("ZI \"LONGLAB8 Q\",\"S Q\",\"T D ") + arg + "\"\nZS LONGNAME\n");
    uint16_t site = static_cast<uint16_t>(m->routineBuf);
    for (int i = 0; i < 2; ++i) site = static_cast<uint16_t>(site + m->mem[site] + 2);
    // One DO of the T line, with `room` bytes between the stacks.
    auto run = [&](int room) {
      tessera::setCurrent(*m, m->rt.home);
      m->context = tessera::kCtxRoutine;
      m->level = 1;
      m->doDepth = m->xDepth = 0;
      m->forScope = m->indKind = m->skip = 0;
      m->frameCount = 0;
      m->status = 0;
      m->curLabel[0] = 1;
      m->curLabel[1] = 'T';
      m->lineOffset = 0;
      m->curLine = site;
      m->rt.editPtr = m->routineBuf;
      m->tp = static_cast<uint16_t>(site + 4);  // the space after "T D"
      tessera::rescan(*m);
      m->vsp = tessera::kStackArea;
      m->msp = static_cast<uint16_t>(tessera::kStackArea + room);
      Outcome o;
      try {
        tessera::cmdDo(*m);
      } catch (tessera::MError& e) {
        o.code = e.code;
      }
      o.tp = m->tp;
      o.doDepth = m->doDepth;
      o.current = m->rt.current;
      o.label = m->curLabel[0];
      o.editPtr = m->rt.editPtr;  // the target is located before error 1
      m->msp = tessera::kStackEnd;
      return o;
    };
    auto forget = [&] {
      for (auto& s : m->rt.calls) s.gen = 0;
    };
    for (int room = 0; room < 120; ++room) {
      forget();
      Outcome first = run(room);
      forget();
      ASSERT_EQ(run(4000).code, -1) << arg;  // the argument is remembered
      Outcome again = run(room);
      EXPECT_TRUE(first == again) << arg << " room " << room << ": error " << first.code << " at " << first.tp
                                  << " / " << again.code << " at " << again.tp << " depth " << first.doDepth << "/" << again.doDepth << " current "
                                  << first.current << "/" << again.current << " label " << int(first.label) << "/"
                                  << int(again.label) << " edit position " << first.editPtr << "/" << again.editPtr;
    }
  }
}

}  // namespace
