// The short cuts of FOR and of the command loop:
//  - the usual FOR step finds the control variable in the slot where it was
//    found the step before, and must look again whenever the body has moved,
//    killed, replaced or retyped it (the general step then runs, or the
//    error of an undefined variable is raised where it always was);
//  - the FOR slots of a line are kept aside while a DO or XECUTE runs, the
//    first four as one word per array;
//  - the argument helpers handle the line end and single spaces inline and
//    leave two spaces, "@", ":" and every error to the general forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/for_control.h"
#include "base/partition.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

using tessera::Machine;

// Runs routine TM (its lines given with TABs after the labels) by a typed
// "D ^TM"; the screen without CRs.
std::string runRoutine(const std::string& lines) {
  tessera::TestHost host;
  std::string file;
  for (char c : lines) {
    if (c == '\n') file += '\r';
    file += c;
  }
  host.writeFile(2, "TM.MMP", file);
  auto m = std::make_unique<Machine>();
  tessera::testing::runTyped(*m, host, "D ^TM\n");
  return tessera::testing::screenWithoutCr(host);
}

struct Case {
  const char* what;
  const char* lines;
  const char* want;  // found in the screen after the typed line
};

void runCases(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    std::string screen = runRoutine(c.lines);
    size_t typed = screen.find("D ^TM\n");
    ASSERT_NE(typed, std::string::npos) << c.what << "\n" << screen;
    EXPECT_NE(screen.find(c.want, typed + 6), std::string::npos) << c.what << "\n" << screen;
  }
}

TEST(ForStep, ControlVariableChangedByTheBody) {
  const Case cases[] = {
      {"plain steps", "TM\tF I=1:1:5 W I\n\tQ\n", "12345\n>"},
      {"steps down", "TM\tF I=-5:-2:-11 W I,\",\"\n\tQ\n", "-5,-7,-9,-11,\n>"},
      {"steps past the small integers", "TM\tF I=32760:3:32800 W I,\",\"\n\tQ\n",
       "32760,32763,32766,32769,32772,32775,32778,32781,32784,32787,32790,32793,32796,32799,\n>"},
      {"no limit", "TM\tF I=1:1 W I Q:I>4\n\tQ\n", "12345\n>"},
      {"new variables before it move its slot", "TM\tF I=1:1:5 S @(\"A\"_I)=I W I\n\tW \"/\",A1,A5\n\tQ\n",
       "12345/15\n>"},
      {"killed and made again, another variable before it",
       "TM\tF I=1:1:3 S T=I K I S H=1,I=T W I\n\tQ\n", "123\n>"},
      {"killed and made again, another variable now in its old slot",
       "TM\tS N=0 F I=1:1:3 S N=N+1 Q:N>5  S T=I K I S @($C(73+N))=N*2,I=T W I\n\tW \"/\",J,K\n\tQ\n", "123/24\n>"},
      {"killed by an argumentless KILL in a called block and made again",
       "TM\tF I=1:1:3 D S W I\n\tQ\nS\tK  S I=3 Q\n", "3\n>"},
      {"made a string", "TM\tF I=1:1:4 S I=I_\"\" W I\n\tQ\n", "1234\n>"},
      {"made a string that is no number", "TM\tF I=1:1:3 S T=I K I S I=\"9X\" W T\n\tQ\n", "1\n>"},
      {"given a fraction", "TM\tF I=1:1:4 S I=I+.5 W I,\",\"\n\tQ\n", "1.5,3,4.5,\n>"},
      {"a subscripted variable", "TM\tF A(1)=1:1:3 W A(1)\n\tQ\n", "123\n>"},
      {"a key longer than eight bytes, a neighbour made in the body",
       "TM\tF ABCDEFGH(12345)=1:1:3 W ABCDEFGH(12345) S ABCDEFG(1)=1\n\tQ\n", "123\n>"},
      {"killed: undefined where the step reads it", "TM\tF I=1:1:3 K I\n\tQ\n",
       "TM F I=1:1:3 K I\n            *\nERR: 03\n"},
      {"a long key killed", "TM\tF ABCDEFGH(12345)=1:1:3 W ABCDEFGH(12345) K ABCDEFGH(12345)\n\tQ\n",
       "1\n\nTM F ABCDEFGH(12345)=1:1:3 W ABCDEFGH(12345) K ABCDEFGH(12345)\n"
       "                          *\nERR: 03\n"},
      {"several parameters", "TM\tF I=1:1:2,5,7:2:11 W I,\",\"\n\tQ\n", "1,2,5,7,9,11,\n>"},
  };
  runCases(cases, sizeof cases / sizeof cases[0]);
}

// A FOR run at the end of a chain of DOs, with the room left on the stack
// varied through the depth, the label length (DO frames) and the control
// variable's name (FOR frame): error 1 is raised at the same place as ever,
// in the parse, the body or the step (an empty body leaves the step to
// meet the machine stack).
TEST(ForStep, StackFullWhereItAlwaysWas) {
  struct Room {
    bool body;  // S X=V after the FOR, or nothing
    int depth, labelLen, nameLen;
    const char* want;
  } cases[] = {
      {true, 32, 4, 1, "ok 32\n>"},
      {true, 32, 4, 4, "ok 32\n>"},
      {true, 32, 4, 8, "ok 32\n>"},
      {true, 32, 8, 1, " F V=1:1:3 S X=V\n       *\nERR: 01\n"},
      {true, 32, 8, 4, " F VVVV=1:1:3 S X=VVVV\n        *\nERR: 01\n"},
      {true, 32, 8, 8, " F VVVVVVVV=1:1:3 S X=VVVVVVVV\n            *\nERR: 01\n"},
      {true, 34, 4, 1, " F V=1:1:3 S X=V\n               *\nERR: 01\n"},
      {true, 34, 4, 4, " F VVVV=1:1:3 S X=VVVV\n                  *\nERR: 01\n"},
      {true, 34, 4, 8, " F VVVVVVVV=1:1:3 S X=VVVVVVVV\n                *\nERR: 01\n"},
      {true, 35, 1, 1, "ok 35\n>"},
      {true, 35, 1, 4, "ok 35\n>"},
      {true, 35, 1, 8, "ok 35\n>"},
      {true, 36, 1, 1, " F V=1:1:3 S X=V\n         *\nERR: 01\n"},
      {true, 36, 1, 4, " F VVVV=1:1:3 S X=VVVV\n            *\nERR: 01\n"},
      {true, 36, 1, 8, " F VVVVVVVV=1:1:3 S X=VVVVVVVV\n              *\nERR: 01\n"},
      {false, 33, 6, 5, " F VVVVV=1:1:3\n           *\nERR: 01\n"},
      {false, 33, 6, 6, " F VVVVVV=1:1:3\n            *\nERR: 01\n"},
      {false, 34, 4, 4, "ok 343\n>"},
      {false, 34, 4, 5, "ok 343\n>"},
      {false, 34, 4, 6, " F VVVVVV=1:1:3\n              *\nERR: 01\n"},
      {false, 34, 4, 8, " F VVVVVVVV=1:1:3\n                *\nERR: 01\n"},
      {false, 36, 1, 2, " F VV=1:1:3\n          *\nERR: 01\n"},
      {false, 36, 1, 3, " F VVV=1:1:3\n           *\nERR: 01\n"},
      {false, 36, 1, 5, " F VVVVV=1:1:3\n             *\nERR: 01\n"},
      {false, 36, 1, 6, " F VVVVVV=1:1:3\n            *\nERR: 01\n"},
  };
  for (const Room& c : cases) {
    std::string lab(static_cast<size_t>(c.labelLen), 'L'), var(static_cast<size_t>(c.nameLen), 'V');
    std::string lines = "TM\tS D=0,N=" + std::to_string(c.depth) + " D " + lab + "\n\tQ\n" + lab +
                        "\tS D=D+1 I D<N D " + lab + " Q\n\tF " + var + "=1:1:3" +
                        (c.body ? " S X=" + var + "\n\tW \"ok \",D\n" : "\n\tW \"ok \",D," + var + "\n") + "\tQ\n";
    std::string screen = runRoutine(lines);
    size_t typed = screen.find("D ^TM\n");
    ASSERT_NE(typed, std::string::npos) << screen;
    EXPECT_NE(screen.find(c.want, typed + 6), std::string::npos)
        << c.depth << " " << c.labelLen << " " << c.nameLen << "\n" << screen;
  }
}

// Five running FORs (more than go in one word) and fewer, around a DO or
// XECUTE whose own FORs use the same slots: QUIT and the next steps after
// the nested level must find the line's own FORs again.
TEST(ForSlots, KeptAcrossNestedLevels) {
  const Case cases[] = {
      {"five FORs around a DO that runs five",
       "TM\tF I=1:1:2 F J=1:1:2 F K=1:1:2 F L=1:1:2 F N=1:1:2 D S W I,J,K,L,N,\" \" Q:N=1\n\tQ\n"
       "S\tF Z=1:1:2 F Y=1:1:2 F X=1:1:2 F V=1:1:2 F U=1:1:2 S Q=1\n\tQ\n",
       "11111 11121 11211 11221 12111 12121 12211 12221 21111 21121 21211 21221 22111 22121 22211 22221 \n>"},
      {"one FOR around a DO that runs five, QUIT after it",
       "TM\tF I=1:1:3 D S W I Q:I=2\n\tW \"/end \",I\n\tQ\nS\tF Z=1:1:2 F Y=1:1:2 F X=1:1:2 F V=1:1:2 F U=1:1:2 S Q=1\n\tQ\n",
       "12/end 2\n>"},
      {"an XECUTE that runs its own FOR", "TM\tF I=1:1:3 X \"F J=1:1:2 W J\" W I\n\tQ\n", "121122123\n>"},
  };
  runCases(cases, sizeof cases / sizeof cases[0]);
}

// The slots of the running FORs are back as they were after a nested level
// that used them all, however many the line runs.
TEST(ForSlots, PutBackWhateverTheirNumber) {
  auto m = std::make_unique<Machine>();
  for (int count : {0, 1, 3, 4, 5, 17, Machine::kMaxFors}) {
    m->forScope = static_cast<uint8_t>(count);
    for (int i = 0; i < Machine::kMaxFors; ++i) {
      m->forBase[i] = static_cast<uint16_t>(1000 + i);
      m->forSaved[i] = static_cast<uint16_t>(2000 + i);
    }
    {
      tessera::KeepForSlots keep(*m);
      for (int i = 0; i < Machine::kMaxFors; ++i) m->forBase[i] = m->forSaved[i] = 7;
    }
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(m->forBase[i], 1000 + i) << count << " slot " << i;
      EXPECT_EQ(m->forSaved[i], 2000 + i) << count << " slot " << i;
    }
  }
}

TEST(ArgumentHelpers, InlineFormsAndTheGeneralOnes) {
  const Case cases[] = {
      {"conditions, two spaces, comments, argumentless forms",
       "TM\tI 1  W \"a\"\n\tW:0 \"b\" W:1 \"c\"\n\tI  W \"d\"\n\tE  W \"e\"\n\tQ:0  W \"f\"\n"
       "\tD:1 S,S:0,S W \"g\"\n\tW \"h\"  ; x\n\tQ\nS\tW \"s\" Q\n",
       "acdfssgh\n>"},
      {"two spaces inside a SET line", "TM\tS X=1  S Y=2\n\tW X,Y\n\tQ\n", "12\n>"},
      {"argument indirection", "TM\tS @\"X=1\",@\"Y=2\" W X,Y\n\tQ\n", "12\n>"},
      {"argument indirection after a comma", "TM\tS X=1 I X,@\"1\" W \"ok\"\n\tQ\n", "ok\n>"},
      {"a space after QUIT at the line end", "TM\tW 1 Q \n", "TM W 1 Q \n         *\nERR: 14\n"},
      {"a space after QUIT in a called line", "TM\tD S Q\nS\tW \"s\" Q \n",
       "S W \"s\" Q \n          *\nERR: 14\n"},
      {"DO without an argument before a command", "TM\tD  Q\n", "TM D  Q\n      *\nERR: 14\n"},
      {"SET with two spaces", "TM\tS  X=1\n\tQ\n", "TM S  X=1\n      *\nERR: 14\n"},
      {"an argument after QUIT", "TM\tQ:1 1\n", "TM Q:1 1\n       *\nERR: 14\n"},
      {"a list ended by a comma", "TM\tS X=1,\n\tQ\n", "TM S X=1,\n         *\nERR: 23\n"},
      {"an XECUTE argument after a false condition", "TM\tS X=1 X \"W X\",:0 \"W 9\",\"W 2\" W 3\n\tQ\n",
       "*\nERR: 20\n"},
  };
  runCases(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
