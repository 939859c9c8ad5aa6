// The command loop's short cuts: a one-letter command word found through a
// table beside the name lists, and the end check between commands that reads
// the host's flag instead of asking the host.  Each must find what the name
// lists find, raise where they raise, and step aside for every other word;
// an end asked for must stop the run before the next command, through the
// flag and through the host alike, inside XECUTE too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/config_block.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "support/direct_session.h"

namespace {

using tessera::Handler;
using tessera::Machine;

constexpr uint16_t kText = 0x4000;

// What looking up the command word at the start of `text` gives.
struct Found {
  Handler handler = nullptr;  // null when the look-up raised
  int error = 0;              // the error raised by the look-up, or by the handler returned
  int tpAfter = 0;            // text pointer after, relative to the text
};

Found lookUp(Machine& m, const std::string& text, bool callHandler) {
  std::memcpy(m.mem + kText, text.data(), text.size());
  m.mem[kText + text.size()] = '\r';
  m.tp = kText;
  tessera::rescan(m);
  Found f;
  try {
    f.handler = tessera::lookupCommand(m);
    f.tpAfter = m.tp - kText;
    if (callHandler) f.handler(m);
  } catch (tessera::MError& e) {
    f.error = e.code;
    if (!f.handler) f.tpAfter = m.tp - kText;
  }
  return f;
}

TEST(CommandLookup, OneLetterWordsAndTheWordsThatStepAside) {
  struct Case {
    const char* text;
    Handler handler;  // null: error 5 from the look-up itself
    int tpAfter;
  } cases[] = {
      {"S X=1", tessera::cmdSet, 1},       {"s X=1", tessera::cmdSet, 1},
      {"S(A,B)=1", tessera::cmdSet, 2},    {"SET X=1", tessera::cmdSet, 3},
      {"set X=1", tessera::cmdSet, 3},     {"SE X=1", nullptr, 0},
      {"X \"W 1\"", tessera::cmdXecute, 1}, {"x:1 \"W 1\"", tessera::cmdXecute, 1},
      {"XECUTE \"W 1\"", tessera::cmdXecute, 6},
      {"B:0", tessera::cmdBreak, 1},       {"W!", tessera::cmdWrite, 1},
      {"W", tessera::cmdWrite, 1},         {"H ", tessera::cmdH, 1},
      {"HALT", tessera::cmdHalt, 4},       {"Wa", nullptr, 0},
      {"W_", nullptr, 0},                  {"Y", nullptr, 0},
      {"y X", nullptr, 0},                 {"Z", nullptr, 0},
      {"ZS", tessera::cmdZSave, 2},        {"zs", tessera::cmdZSave, 2},
      {"[", nullptr, 0},                   {"@X", nullptr, 0},
      {"\x81", nullptr, 0},                {"\xd3 X", nullptr, 0},
  };
  auto m = std::make_unique<Machine>();
  for (const Case& c : cases) {
    Found f = lookUp(*m, c.text, false);
    EXPECT_EQ(f.handler, c.handler) << c.text;
    EXPECT_EQ(f.error, c.handler ? 0 : tessera::kErrCommand) << c.text;
    EXPECT_EQ(f.tpAfter, c.tpAfter) << c.text;
  }
}

// Letters that name no command alone are found as a handler that raises
// error 5 when it runs, with the text pointer after the letter.
TEST(CommandLookup, LettersWithoutACommandRaiseWhenRun) {
  auto m = std::make_unique<Machine>();
  for (const char* text : {"A X", "j", "M:1", "N", "t "}) {
    Found f = lookUp(*m, text, true);
    EXPECT_NE(f.handler, nullptr) << text;
    EXPECT_EQ(f.error, tessera::kErrCommand) << text;
    EXPECT_EQ(f.tpAfter, 1) << text;
  }
}

// A test host that asks for an end once a given character has been written
// (the lines below write "#" as $C(35), so that their echo does not).
class EndingHost : public tessera::TestHost {
 public:
  volatile std::sig_atomic_t flag = 0;
  char trigger = 0;
  bool throughFlag = false;  // end shown through endFlag, else through endRequested

  void consoleWrite(uint8_t c) override {
    TestHost::consoleWrite(c);
    if (trigger && c == static_cast<uint8_t>(trigger)) {
      if (throughFlag) {
        flag = 1;
      } else {
        end = true;
      }
    }
  }
};

// Runs the typed lines until the run ends; the screen without CRs.
std::string session(EndingHost& host, const std::string& lines) {
  auto m = std::make_unique<Machine>();
  if (host.throughFlag) host.endFlag = &host.flag;
  tessera::testing::runTyped(*m, host, lines);
  return tessera::testing::screenWithoutCr(host);
}

TEST(EndBetweenCommands, NoCommandRunsOnceAnEndIsAsked) {
  struct Case {
    const char* line;
    bool breakKeys;  // B 1 (keys polled) or B 0 (only the end looked for)
  } cases[] = {
      {"W \"a\",$C(35) W \"b\" W \"c\"\n", false},
      {"W \"a\",$C(35) W \"b\" W \"c\"\n", true},
      {"X \"W \"\"a\"\",$C(35) W \"\"b\"\"\" W \"c\"\n", false},
      {"X \"W \"\"a\"\",$C(35) W \"\"b\"\"\" W \"c\"\n", true},
      {"F I=1:1:3 W \"a\",$C(35) W \"b\"\n", false},
      {"W \"a\",$C(35)\nW \"b\"\n", false},
  };
  for (const Case& c : cases) {
    for (bool throughFlag : {true, false}) {
      EndingHost host;
      host.trigger = '#';
      host.throughFlag = throughFlag;
      std::string lines = std::string(c.breakKeys ? "B 1\n" : "B 0\n") + c.line;
      std::string screen = session(host, lines);
      // The echo of the typed line comes first; "a#" is written once.
      size_t mark = screen.find("a#");
      ASSERT_NE(mark, std::string::npos) << c.line << ": " << screen;
      EXPECT_EQ(screen.find("a#", mark + 1), std::string::npos) << c.line << " flag " << throughFlag << ": " << screen;
      std::string after = screen.substr(mark + 2);
      EXPECT_EQ(after.find_first_of("bc"), std::string::npos) << c.line << " flag " << throughFlag << ": " << screen;
    }
  }
}

// Without an end asked for, the same lines run to their end both ways.
TEST(EndBetweenCommands, RunsOnWhileNoEndIsAsked) {
  for (bool throughFlag : {true, false}) {
    EndingHost host;
    host.throughFlag = throughFlag;
    std::string screen = session(host, "B 0\nX \"W \"\"a\"\" W \"\"b\"\"\" W \"c\"\nB 1\nW \"d\" W \"e\"\n");
    EXPECT_NE(screen.find("abc"), std::string::npos) << screen;
    EXPECT_NE(screen.find("de"), std::string::npos) << screen;
  }
}

}  // namespace
