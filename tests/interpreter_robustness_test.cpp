// Bad input of every kind at the prompt ends in an error report and a new
// prompt: never a crash, a hang or a read outside the partition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"

namespace tessera {
namespace {

// Runs the interpreter in-process with the banner and prompts on; returns
// the screen.
std::string runLines(const std::string& keys, int* status = nullptr) {
  TestHost host;
  host.type(keys);
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  int rc = runInterpreter(*m, host, cfg);
  if (status) *status = rc;
  return host.out;
}

// True when the screen ends at a fresh prompt.
bool endsAtPrompt(const std::string& screen) {
  return screen.size() >= 3 && screen.compare(screen.size() - 3, 3, "\r\n>") == 0;
}

TEST(Robustness, RandomBytesAtThePrompt) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string line;
    int len = static_cast<int>(rng() % 300);
    for (int i = 0; i < len; ++i) {
      uint8_t c = static_cast<uint8_t>(rng() % 256);
      // LF and CR end the line, Ctrl-G hands the keyboard to the serial line.
      if (c == 10 || c == 13 || c == 7) c = ' ';
      line.push_back(static_cast<char>(c));
    }
    int status = -1;
    std::string screen = runLines(line + "\nW \"ok\"\n", &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(screen.find("ok"), std::string::npos) << "round " << round << screen;
    EXPECT_TRUE(endsAtPrompt(screen)) << "round " << round;
  }
}

TEST(Robustness, RandomMCharactersAtThePrompt) {
  // Lines built from the characters M text is made of, so that they get far
  // into the parsers: operators, quotes, parentheses, indirection, names.
  const std::string alphabet = "WSXIFKQDGEH $^@\"()+-*/\\#_'=<>[]!?:,.;%0123456789ABZxyzEL";
  std::mt19937 rng(777);
  for (int round = 0; round < 600; ++round) {
    std::string line = "W ";
    int len = static_cast<int>(rng() % 120);
    for (int i = 0; i < len; ++i) line.push_back(alphabet[rng() % alphabet.size()]);
    std::string screen = runLines("B 0\n" + line + "\nW \"ok\"\n");
    ASSERT_NE(screen.find("ok"), std::string::npos) << line;
    EXPECT_TRUE(endsAtPrompt(screen)) << line;
  }
}

TEST(Robustness, LongLinesAndDeepNesting) {
  struct Case {
    std::string line;
    std::string expect;  // a piece of the screen
  } cases[] = {
      {"W \"" + std::string(249, 'a') + "\"", std::string(249, 'a')},      // 254 characters run
      {"W " + std::string(253, '1'), "\r\n"},                              // 255: error 11
      {"W " + std::string(120, '(') + "1" + std::string(120, ')'), "*"},  // error 1
      {"W " + std::string(200, '-') + "1", "-1"},
      {"W " + std::string(60, '@') + "X", "*"},
      {"X \"X \"\"X \"\"\"\"X \"\"\"\"\"\"\"\"W 1/0\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"", "Xecute"},
      {"W $E(\"abc\",1,$L(\"x\"_$C(" + std::string(80, '(') + "65" + std::string(80, ')') + ")))", "a"},
  };
  for (const auto& c : cases) {
    std::string screen = runLines(c.line + "\nW \"ok\"\n");
    EXPECT_NE(screen.find(c.expect), std::string::npos) << c.line;
    EXPECT_NE(screen.find("ok"), std::string::npos) << c.line;
    EXPECT_TRUE(endsAtPrompt(screen)) << c.line;
  }
}

}  // namespace
}  // namespace tessera
