// The two ways of answering a pattern match (cursor sets, and backtracking
// with choice points on the stack) and the remembered parses: the cursor
// sets must give the backtracking answer on every subject length, the
// backtracking search must still serve (and fail alike) when the stack is
// tight, and a remembered parse must step aside whenever the text at its
// place no longer reads the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "values/eval.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

constexpr uint16_t kText = 0x4000;

class PatternPaths : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  void place(const std::string& text, int room = tessera::kStackSize) {
    std::memcpy(m->mem + kText, text.data(), text.size());
    m->mem[kText + text.size()] = '\r';
    m->tp = kText;
    tessera::rescan(*m);
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + room);
    m->skip = 0;
  }

  void pushSubject(const std::string& subject) {
    tessera::pushString(*m, reinterpret_cast<const uint8_t*>(subject.data()),
                        static_cast<uint8_t>(subject.size()));
  }

  // The match operator on `pattern` placed at kText: 1 or 0, or -N for
  // error N.
  int match(const std::string& subject, const std::string& pattern, int room = tessera::kStackSize) {
    place(pattern, room);
    try {
      pushSubject(subject);
      tessera::patternMatch(*m, false);
    } catch (const tessera::MError& e) {
      return -e.code;
    }
    EXPECT_EQ(m->cc, tessera::kClsEnd) << pattern;
    return m->mem[tessera::kStackArea] - '0';
  }

  // The pattern parsed afresh, then both matchers on it: {sets, search}.
  std::pair<bool, bool> both(const std::string& subject, const std::string& pattern) {
    place(pattern);
    pushSubject(subject);
    uint16_t bytes;
    int count = tessera::parsePattern(*m, &bytes);
    uint16_t desc = static_cast<uint16_t>(m->vsp - bytes);
    auto len = static_cast<uint8_t>(subject.size());
    bool sets = tessera::reachesEnd(*m, tessera::kStackArea, len, desc, count);
    bool search = tessera::matchByBacktracking(*m, tessera::kStackArea, len, desc, count);
    return {sets, search};
  }

  // What the backtracking search alone gives with `room` bytes of stack:
  // 1 or 0, or -N for error N.
  int searchOnly(const std::string& subject, const std::string& pattern, int room) {
    place(pattern, room);
    try {
      pushSubject(subject);
      uint16_t bytes;
      int count = tessera::parsePattern(*m, &bytes);
      return tessera::matchByBacktracking(*m, tessera::kStackArea, static_cast<uint8_t>(subject.size()),
                                          static_cast<uint16_t>(m->vsp - bytes), count)
                 ? 1
                 : 0;
    } catch (const tessera::MError& e) {
      return -e.code;
    }
  }
};

// Random patterns over random subjects of every length up to 255, so that
// runs and literals cross the 64-position words of the cursor sets.
TEST_F(PatternPaths, CursorSetsGiveTheSearchAnswer) {
  std::mt19937 rng(2024);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* atoms[] = {"A", "N", "E", "L", "U", "P", "AN", "LP", "\"a\"", "\"ab\"", "\"ba\"", "\"\"", "\"1a\""};
  const char alphabet[] = "aab1 B";
  int matched = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string pattern;
    for (int n = 1 + pick(6); n > 0; --n) {
      int min = pick(4) == 0 ? pick(70) : pick(3);
      int form = pick(4);  // n, n., n.m, .m
      if (form != 3 && (form != 1 || min)) pattern += std::to_string(min);
      if (form != 0) pattern.push_back('.');
      if (form == 2) pattern += std::to_string(min + pick(80));
      if (form == 3) pattern += std::to_string(pick(5));
      pattern += atoms[pick(13)];
    }
    int len = round % 3 == 0 ? pick(14) : pick(256);
    std::string s;
    for (int i = 0; i < len; ++i) s += alphabet[pick(round % 2 ? 2 : 6)];
    auto [sets, search] = both(s, pattern);
    ASSERT_EQ(sets, search) << '"' << s << "\"?" << pattern;
    // Through the operator twice: the second time from the remembered parse.
    ASSERT_EQ(match(s, pattern), search ? 1 : 0) << '"' << s << "\"?" << pattern;
    ASSERT_EQ(match(s, pattern), search ? 1 : 0) << '"' << s << "\"?" << pattern;
    matched += search;
  }
  EXPECT_GT(matched, 300);
}

TEST_F(PatternPaths, CursorSetsOnLongRuns) {
  std::string as(255, 'a');
  std::string mixed = std::string(63, 'a') + "1" + std::string(64, 'b') + "2" + std::string(126, 'c');
  const std::pair<std::string, std::string> cases[] = {
      {as, ".E"},        {as, "255A"},       {as, "256A"},         {as, "1.254A1L"},
      {as, "63A.A"},     {as, "64.64A.E"},   {as, ".127\"aa\"1A"}, {as, "127\"aa\"1A"},
      {mixed, "63A1N64A1N126A"}, {mixed, ".E1\"2\".L"}, {mixed, "1.A1N.U1N.E"}, {mixed, ".A1N64.64L1N.E"},
      {mixed.substr(0, 64), "63L1N"}, {mixed.substr(0, 65), "63L1N1L"},
  };
  for (const auto& [s, p] : cases) {
    auto [sets, search] = both(s, p);
    EXPECT_EQ(sets, search) << s.size() << " ?" << p;
  }
}

// With the stack too tight for a choice point per element the search
// answers, and fails with error 1 where it always did.
TEST_F(PatternPaths, TightStackKeepsTheSearch) {
  const std::pair<std::string, std::string> cases[] = {
      {"jim@example.com", "1.E1\"@\"1.E1\".\"3L"},
      {"aaaaab", ".E.E.E1\"b\""},
      {"555-1234", "3N1\"-\"4N"},
      {"aaaa", ".A.A.A.A1N"},
  };
  for (const auto& [s, p] : cases) {
    for (int room = 0; room <= 140; ++room) {
      int want = searchOnly(s, p, room);
      ASSERT_EQ(match(s, p, room), want) << s << "?" << p << " with room " << room;
    }
  }
}

// Each step writes new text at the same place as the one before, which may
// have been remembered: the answer must be the one the new text gives.
TEST_F(PatternPaths, RememberedParsesStepAside) {
  struct Step {
    const char* subject;
    const char* pattern;
    int want;
  } steps[] = {
      {"12", "2N", 1},     {"12", "2N", 1},       {"ab", "2N", 0},        {"ab", "2L", 1},
      {"12", "1N1N", 1},   {"1", "1N", 1},        {"1", "1N", 1},         // a shorter pattern, same start
      {"a", "1NA", 1},     {"a", "1N", 0},        {"12", "1N1N", 1},      // letters or digits run on
      {"1", "1N", 1},      {"12", "1N1", -21},    {"a", "1\"a\"", 1},      // past the old end
      {"a\"b", "1\"a\"\"b\"", 1}, {"a", "1\"a\"", 1}, {"ab", "2l", 1},    // a doubled quote; the text
      {"ab", "2L", 1},     {"AB", "2l", 0},       {"x", "1X", -21},       // was upper-cased
      {"x", "1E", 1},      {"aaa", "3.2A", -54},  {"aaa", "2.3A", 1},     {"a", "99999999999A", -2},
  };
  for (const Step& s : steps) EXPECT_EQ(match(s.subject, s.pattern), s.want) << s.subject << "?" << s.pattern;
}

// A remembered parse whose description no longer fits fails as the parse
// does; in skip mode nothing is pushed.
TEST_F(PatternPaths, RememberedParsesKeepTheChecks) {
  const std::string p = "1.E1\"@\"1.E1\".\"3L";
  ASSERT_EQ(match("jim@example.com", p), 1);
  for (int room = 0; room <= 120; ++room) {
    int fresh = searchOnly("jim@example.com", p, room);
    ASSERT_EQ(match("jim@example.com", p, room), fresh) << room;
  }
  place("\"a\"?" + p);
  m->skip = 1;
  tessera::evaluate(*m);
  m->skip = 0;
  EXPECT_EQ(m->vsp, tessera::kStackArea);
  EXPECT_EQ(m->cc, tessera::kClsEnd);
}

// A remembered parse keeps its literals itself: matched again with the
// subject elsewhere on the stack and other bytes where its description lay
// the first time, it still finds them.
TEST_F(PatternPaths, RememberedParsesKeepTheirLiterals) {
  const std::string p = "1\"ab\".E1\"cd\"";
  ASSERT_EQ(match("abxcd", p), 1);
  for (int filler : {1, 7, 40}) {
    place(p);
    pushSubject(std::string(static_cast<size_t>(filler), 'z'));
    uint16_t subject = m->vsp;
    pushSubject("abxcd");
    tessera::patternMatch(*m, false);
    EXPECT_EQ(m->mem[subject], '1') << filler;
    EXPECT_EQ(m->cc, tessera::kClsEnd);
  }
}

}  // namespace
