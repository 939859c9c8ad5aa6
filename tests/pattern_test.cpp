// The pattern match "?" and "'?": the pattern syntax and its errors, the
// code letters, backtracking, the upper-casing of code letters in the text,
// name indirection, scan-only parsing, and agreement of the matcher with a
// plain division of the subject on many generated patterns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

// Memory offset where each test writes its text. The scan position starts here, so tests can
// compare it with an offset such as kText + 2 and read the text back after a match has rewritten
// it.
constexpr uint16_t kText = 0x4000;

// Runs one Machine through two routes: eval() places a whole expression and lets the evaluator
// reach the match operator, while match() places only the pattern and pushes the subject itself.
// Both turn a thrown MError into a comparable result, and both begin with place(), so one test can
// run many cases in turn.
class Pattern : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // The carriage return ends the text, and rescan must follow the change of tp so that cc belongs
  // to the new text. Emptying the value stack drops whatever an earlier case left there when it
  // threw. The skip flag is not touched here.
  void place(const std::string& text) {
    std::memcpy(m->mem + kText, text.data(), text.size());
    m->mem[kText + text.size()] = '\r';
    m->tp = kText;
    tessera::rescan(*m);
    m->vsp = tessera::kStackArea;
    m->msp = tessera::kStackEnd;
  }

  // Evaluates an expression; its value as text, or "error N".
  std::string eval(const std::string& expr) {
    place(expr);
    try {
      tessera::evalString(*m);
    } catch (const tessera::MError& e) {
      return "error " + std::to_string(e.code);
    }
    EXPECT_EQ(m->cc, tessera::kClsEnd) << expr << ": text left over";
    // The start is taken while the value is still on top. Setting vsp back to it pops the value,
    // and landing on kStackArea shows that the expression left exactly one value.
    uint16_t start = tessera::topStart(*m);
    std::string r(reinterpret_cast<const char*>(m->mem + start), tessera::topLen(*m));
    m->vsp = start;
    EXPECT_EQ(m->vsp, tessera::kStackArea) << expr;
    return r;
  }

  // Matches `subject` against the pattern text directly (no evaluator):
  // 1 or 0, or -N for error N.
  int match(const std::string& subject, const std::string& pattern, bool negated = false) {
    place(pattern);
    // The push has to come after place(), which empties the stack. The length is passed as one
    // byte, so a subject can have at most 255 characters.
    tessera::pushString(*m, reinterpret_cast<const uint8_t*>(subject.data()),
                        static_cast<uint8_t>(subject.size()));
    try {
      tessera::patternMatch(*m, negated);
    } catch (const tessera::MError& e) {
      return -e.code;
    }
    EXPECT_EQ(m->cc, tessera::kClsEnd) << pattern;
    // The one-character answer takes three bytes on the stack: the character at kStackArea and two
    // more after it. The answer thus stands where the subject began.
    EXPECT_EQ(m->vsp, tessera::kStackArea + 3) << pattern;
    EXPECT_EQ(tessera::topType(*m), tessera::kTypeString);
    EXPECT_EQ(tessera::topLen(*m), 1);
    return m->mem[tessera::kStackArea] - '0';
  }

  std::string placedText(size_t n) const {
    return std::string(reinterpret_cast<const char*>(m->mem + kText), n);
  }
};

TEST_F(Pattern, WorkedCases) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(""?.E)", "1"},
      {R"(""?1E)", "0"},
      {R"(""?0"")", "1"},
      {R"("abab"?."ab")", "1"},
      {R"("aba"?."ab")", "0"},
      {R"("a"?1.1A)", "1"},
      {R"("a"?0.1A)", "1"},
      {R"("5"?.1N)", "1"},
      {R"("55"?.1N)", "0"},
      {R"("1.5"?1N1"."1N)", "1"},
      {"1.5?1N1\".\"1N", "1"},
      {R"("aaa"?.""3A)", "1"},
      {R"("a1"?.A1A)", "0"},
      {R"("1a12"?.E2N)", "1"},
      {R"("abc"?2L)", "0"},
      {R"("ab"?2L=1)", "1"},
      {R"("ab"?2L_"x")", "1x"},
      {R"("a"'?1N)", "1"},
      {R"("1"'?1N)", "0"},
      {"123?3N", "1"},
      {"-12?1\"-\".N", "1"},
      {R"("a""b"?1"a"1""""1"b")", "1"},
      {R"("ab"?2"ab")", "0"},
      {R"("abab"?2"ab")", "1"},
      {R"("abcabc"?1.3"abc")", "1"},
      {R"("abcabcabc"?.2"abc")", "0"},
      {R"("aaaa"?2.3"a"1.E)", "1"},
      {R"("aaaa"?3.3"a".1E)", "1"},
      {R"("aaaaa"?3.3"a".1E)", "0"},
      {R"("x"?2147483647E)", "0"},
      {R"("x"?0.2147483647E)", "1"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
}

// Backtracking must find a division whenever one exists, also when the last
// element runs into the end of the subject on the way.
TEST_F(Pattern, LaterDivisionsAreFound) {
  // With .E taking nothing, one "bbb" leaves a single character for 2E, which runs into the end.
  // The match needs .E to take "bb", the literal to occur zero times and 2E to take "ba".
  EXPECT_EQ(eval(R"("bbba"?.E.1"bbb"2E)"), "1");
  EXPECT_EQ(eval(R"("aab"?.E.1"aab"1"b")"), "1");
  EXPECT_EQ(eval(R"("xaaa"?.E0.3"a"2A)"), "1");
}

// Tries each listed character against each code letter on its own. Characters from 128 up are
// accepted by no letter, not even E, and the character 0 is an ordinary one-byte subject accepted
// by C and E.
TEST_F(Pattern, CodeLetters) {
  struct Case {
    int code;
    const char* accepting;
  } cases[] = {
      {'a', "ALE"}, {'z', "ALE"}, {'A', "AUE"}, {'Z', "AUE"}, {'0', "NE"},  {'9', "NE"},
      {' ', "PE"},  {'!', "PE"},  {'~', "PE"},  {'%', "PE"},  {'"', "PE"},  {0, "CE"},
      {9, "CE"},    {10, "CE"},   {13, "CE"},   {12, "CE"},   {27, "CE"},   {127, "CE"},
      {128, ""},    {200, ""},    {255, ""},
  };
  for (const Case& c : cases) {
    for (char code : std::string("ACELNPU")) {
      bool want = std::strchr(c.accepting, code) != nullptr;
      EXPECT_EQ(match(std::string(1, static_cast<char>(c.code)), std::string("1") + code), want)
          << "char " << c.code << " code " << code;
    }
  }
  // Several letters in one atom accept what any of them accepts.
  EXPECT_EQ(match("a1B.", "4ANP"), 1);
  // Only P accepts the full stop, so without it the fourth character fails.
  EXPECT_EQ(match("a1B.", "4AN"), 0);
  // The count belongs to the whole group of letters, so repeated letters change nothing: two
  // characters are wanted, not two for each letter.
  EXPECT_EQ(match("aB", "2ULUL"), 1);
}

// The second case also needs backtracking: after 1A takes "A", .1N has to give up the "1" because
// 1.ULE needs at least one character.
TEST_F(Pattern, LowerCaseCodesAreUpperCasedInTheText) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("a"?1a)", R"("a"?1A)"},
      {R"("A1"?1a.1n1.uLe)", R"("A1"?1A.1N1.ULE)"},
      {R"("a"?1"a")", R"("a"?1"a")"},  // literals are left as they are
  };
  for (const auto& [expr, after] : cases) {
    EXPECT_EQ(eval(expr), "1") << expr;
    EXPECT_EQ(placedText(after.size()), after);
  }
}

// A count may go up to 2147483647, and one more gives error 2. A minimum above the maximum gives
// 54, an unclosed literal 18, and text left over after an indirect pattern 24.
TEST_F(Pattern, Errors) {
  const std::pair<const char*, int> cases[] = {
      {R"("x"?1X)", 21},
      {R"("a"?)", 21},
      {R"("a"?A)", 21},
      {R"("a"?1)", 21},
      {R"("a"?1 A)", 21},
      {R"("a"?1A2)", 21},
      {R"("a"?.)", 21},
      {R"("a"?1AB)", 21},
      {R"("a"?2.1A)", 54},
      {R"("a"?1"a)", 18},
      {R"("a"?99999999999A)", 2},
      {R"("a"?1.2147483648A)", 2},
      {R"("a"?@"1A B")", 24},
      {R"("a"?@"")", 21},
  };
  for (const auto& [expr, code] : cases) EXPECT_EQ(eval(expr), "error " + std::to_string(code)) << expr;
  // A control character inside a pattern literal.
  EXPECT_EQ(match("a", std::string("1\"a\t\"")), -18);
  // Byte 200 lies above the 7-bit range and is refused inside a literal with the same error as a
  // control character.
  EXPECT_EQ(match("a", std::string("1\"\xC8\"")), -18);
}

TEST_F(Pattern, NameIndirectionOfTheWholePattern) {
  EXPECT_EQ(eval(R"("12"?@"2N")"), "1");
  EXPECT_EQ(eval(R"("12"?@"2N"=1)"), "1");
  EXPECT_EQ(eval(R"("12"'?@("1N"_"1A"))"), "1");
  EXPECT_EQ(eval(R"("ab"?@"2l")"), "1");
  // The outer string evaluates to @"1N", which is itself an indirection, so it is resolved twice
  // before a pattern is read.
  EXPECT_EQ(eval(R"("1"?@"@""1N""")"), "1");
}

// An @ after the first element is not read as indirection. The match stops in front of it with tp
// and cc on the @; match() would not do here, as it expects the line end.
TEST_F(Pattern, ThePatternEndsWhereNoRepeatCountCanBegin) {
  place(R"(1N@X)");
  tessera::pushString(*m, reinterpret_cast<const uint8_t*>("1"), 1);
  tessera::patternMatch(*m, false);
  EXPECT_EQ(m->tp, kText + 2);
  EXPECT_EQ(m->cc, tessera::kClsAt);
  EXPECT_EQ(m->mem[tessera::kStackArea], '1');
}

// Scan-only parsing reads the same text, checks its syntax, pushes nothing.
TEST_F(Pattern, ScanOnly) {
  // An expected code of -1 means no error. The division by zero, the bad indirect pattern and the
  // reversed range 2.1 pass unnoticed because nothing is evaluated, while faults in the written
  // syntax are still reported.
  const std::pair<const char*, int> cases[] = {
      {R"("a"?1A)", -1},        {R"("a"?.E1"x"2.3N)", -1}, {R"("a"?@"bad pattern")", -1},
      {R"("a"?@(1/0))", -1},    {R"("a"'?1n)", -1},        {R"("a"?2.1A)", -1},
      {R"("a"?1X)", 21},        {R"("a"?1)", 21},          {R"("a"?1"a)", 18},
  };
  for (const auto& [expr, code] : cases) {
    place(expr);
    m->skip = 1;
    int got = -1;
    try {
      tessera::evaluate(*m);
    } catch (const tessera::MError& e) {
      got = e.code;
    }
    // Cleared on the error path too, since place() leaves skip alone and it would carry over into
    // later evaluations.
    m->skip = 0;
    EXPECT_EQ(got, code) << expr;
    if (code < 0) {
      EXPECT_EQ(m->cc, tessera::kClsEnd) << expr;
      EXPECT_EQ(m->vsp, tessera::kStackArea) << expr;
    }
  }
}

// --- agreement with a plain division --------------------------------------

// A pattern atom as the generator builds it.
struct Atom {
  int min, max;  // max -1: none
  std::string codes;
  std::string literal;
  bool isLiteral;
};

// A character is accepted when at least one of the letters accepts it. Taking it as unsigned char
// keeps the ctype calls defined for bytes above 127.
bool accepts(const std::string& codes, unsigned char c) {
  for (char k : codes) {
    bool ok = (k == 'A' && std::isalpha(c)) || (k == 'U' && std::isupper(c)) ||
              (k == 'L' && std::islower(c)) || (k == 'N' && std::isdigit(c)) ||
              (k == 'P' && c >= 32 && c < 127 && !std::isalnum(c)) ||
              (k == 'C' && (c < 32 || c == 127)) || (k == 'E' && c < 128);
    if (ok) return true;
  }
  return false;
}

// Can atoms i.. cover s from position p?  Straight from the definition.
bool divides(const std::vector<Atom>& atoms, size_t i, const std::string& s, size_t p) {
  if (i == atoms.size()) return p == s.size();
  const Atom& a = atoms[i];
  size_t q = p;
  // Here k counts the repetitions taken so far and q is the position after them. Once min is
  // reached the remaining atoms are tried first, and only if they fail is another repetition
  // taken, up to max.
  for (int k = 0;; ++k) {
    if (k >= a.min && divides(atoms, i + 1, s, q)) return true;
    if (a.max >= 0 && k >= a.max) return false;
    if (a.isLiteral) {
      // An empty literal never moves q, so repetitions beyond min would retry the same position,
      // without end when there is no maximum. Below min they are only counted.
      if (a.literal.empty()) {
        if (k >= a.min) return false;
        continue;
      }
      // q never passes the end of s, as compare requires, and a remainder shorter than the literal
      // compares unequal.
      if (s.compare(q, a.literal.size(), a.literal) != 0) return false;
      q += a.literal.size();
    } else {
      if (q >= s.size() || !accepts(a.codes, s[q])) return false;
      ++q;
    }
  }
}

// Writes the shortest form of each count: 2 and 2 give "2", 0 and none give ".", 1 and 3 give
// "1.3", 0 and 2 give ".2". Literals go in without doubling quotes, so they must not contain any.
std::string render(const std::vector<Atom>& atoms) {
  std::string t;
  for (const Atom& a : atoms) {
    if (a.max == a.min) {
      t += std::to_string(a.min);
    } else {
      if (a.min > 0) t += std::to_string(a.min);
      t += ".";
      if (a.max >= 0) t += std::to_string(a.max);
    }
    t += a.isLiteral ? "\"" + a.literal + "\"" : a.codes;
  }
  return t;
}

TEST_F(Pattern, AgreesWithPlainDivision) {
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const char* literals[] = {"", "a", "ab", "ba", "aa", "1"};
  const char* codes[] = {"A", "N", "E", "L", "U", "P", "AN", "LP"};
  const char alphabet[] = "aab1 B";
  int matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<Atom> atoms(1 + pick(7));
    for (Atom& a : atoms) {
      a.min = pick(3);
      int kind = pick(4);
      // One kind in four is an exact count and one has no maximum; the other two give a range up
      // to two wider than min, which may also come out exact.
      a.max = kind == 0 ? a.min : kind == 1 ? -1 : a.min + pick(3);
      a.isLiteral = pick(2) == 0;
      if (a.isLiteral)
        a.literal = literals[pick(6)];
      else
        a.codes = codes[pick(8)];
    }
    std::string s;
    // Subjects have 0 to 12 characters, which keeps the exhaustive recursion in divides()
    // affordable. The letter a stands twice in the alphabet, so runs that fit the literals are
    // more frequent.
    for (int n = pick(13); n > 0; --n) s += alphabet[pick(6)];
    std::string text = render(atoms);
    int want = divides(atoms, 0, s, 0) ? 1 : 0;
    matched += want;
    ASSERT_EQ(match(s, text), want) << '"' << s << "\"?" << text;
    ASSERT_EQ(match(s, text, true), 1 - want) << '"' << s << "\"'?" << text;
  }
  EXPECT_GT(matched, 500);  // the generator produces both outcomes
}

// Patterns that invite exponential backtracking stay fast.
TEST_F(Pattern, HeavyBacktrackingStaysFast) {
  std::string subject(255, 'a');
  std::string many;
  for (int i = 0; i < 80; ++i) many += ".E";
  // None of these can match a subject of 255 a's, so each division has to be ruled out. Five .E
  // elements alone can be laid over it in about 9.5 billion ways, far too many to try one by one
  // within the limit.
  const std::string patterns[] = {".E.E.E.E.E1\"x\"", many + "1\"x\"", many + "2N"};
  for (const std::string& p : patterns) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(match(subject, p), 0) << p;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << p;
  }
  // The same long pattern must still succeed when a division exists: the .E elements share the
  // first 254 characters and the literal takes the last.
  EXPECT_EQ(match(subject, many + "1\"a\""), 1);
}

}  // namespace
