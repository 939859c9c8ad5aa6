// The string functions $ASCII $CHAR $EXTRACT $FIND $JUSTIFY $LENGTH $PIECE
// $RANDOM $SELECT: their cores on plain byte strings, and the functions as
// the evaluator reaches them, result, errors and scan-only parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/string_functions.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

constexpr uint16_t kText = 0x4000;  // where a test puts the text it evaluates

// Borrows the literal or string rather than copying it. The cores take the length separately, so
// the terminating zero is not part of what they see.
const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The outcome of evaluating one expression: its text, or the error raised.
struct Outcome {
  // -1 means that no error was raised; PrintTo() relies on error codes being 0 or higher.
  int error = -1;
  std::string text;
  uint8_t type = 0;
  // Leaves `type` out, so the tables need to give only text or error. A test that cares about the
  // type reads it from eval() directly.
  bool operator==(const Outcome& o) const { return error == o.error && text == o.text; }
};
Outcome text(const std::string& s) { return {-1, s, 0}; }
Outcome error(int code) { return {code, "", 0}; }

// GoogleTest finds this by argument-dependent lookup and uses it to show both sides of a failed
// EXPECT_EQ.
void PrintTo(const Outcome& o, std::ostream* os) {
  if (o.error >= 0)
    *os << "error " << o.error;
  else
    *os << '"' << o.text << '"';
}

// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own Machine and a
// seed that no other test has moved. Within one test the Machine is shared by every expression
// evaluated, which is why place() puts the cursor and both stacks back first.
class StringFunctions : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // Places `expr` followed by CR at kText and points the text cursor at it.
  void place(const std::string& expr) {
    std::memcpy(m->mem + kText, expr.data(), expr.size());
    m->mem[kText + expr.size()] = '\r';
    m->tp = kText;
    // Comes after the text, its CR and `tp` are set, so that the scan state is taken from the new
    // expression and not from the previous one.
    tessera::rescan(*m);
    // An expression that raised an error may have left values behind. Starting from an empty stack
    // also gives eval() and scan() a fixed point to compare `vsp` with afterwards.
    m->vsp = tessera::kStackArea;
    m->msp = tessera::kStackEnd;
  }

  // Evaluates `expr` (which must be used up entirely) and reads the one value
  // it leaves as text.
  Outcome eval(const std::string& expr) {
    place(expr);
    Outcome o;
    try {
      tessera::evaluate(*m);
      EXPECT_EQ(m->cc, tessera::kClsEnd) << expr << ": text left over";
      // Read before toString(), which may replace a number by its text and so lose the type the
      // function returned.
      o.type = tessera::topType(*m);
      tessera::toString(*m);
      uint16_t start = tessera::topStart(*m);
      // Copies by length and not up to a zero byte, so that the result of $C(0) keeps its one
      // character.
      o.text.assign(reinterpret_cast<const char*>(m->mem + start), tessera::topLen(*m));
      // Drops the value by moving the stack pointer back to where its text begins. If it was the
      // only value, that is the bottom of the stack, which the next line checks.
      m->vsp = start;
      EXPECT_EQ(m->vsp, tessera::kStackArea) << expr << ": more than one value";
    } catch (const tessera::MError& e) {
      o.error = e.code;
    }
    return o;
  }

  // Scans `expr` with skip mode `mode`: returns the error raised, or -1 after
  // checking that nothing was pushed, the text was used up and skip mode
  // survived.
  int scan(const std::string& expr, uint8_t mode = 1) {
    place(expr);
    // Set after place(), which does not touch skip mode. Both ways out of this method set it back
    // to 0, or a later eval() on the same Machine would only scan.
    m->skip = mode;
    try {
      tessera::evaluate(*m);
    } catch (const tessera::MError& e) {
      m->skip = 0;
      return e.code;
    }
    EXPECT_EQ(m->vsp, tessera::kStackArea) << expr;
    EXPECT_EQ(m->cc, tessera::kClsEnd) << expr;
    // $SELECT has to skip some of its own pairs, so this catches a nested call that returns
    // without restoring the caller's mode.
    EXPECT_EQ(m->skip, mode) << expr;
    m->skip = 0;
    return -1;
  }

  void expectTable(const std::vector<std::pair<std::string, Outcome>>& cases) {
    for (const auto& [expr, want] : cases) {
      EXPECT_EQ(eval(expr), want) << expr;
    }
  }
};

// --- the cores --------------------------------------------------------------

TEST(StringCores, AsciiAt) {
  // Positions count from 1, and a position outside the string gives -1, which no byte value can be
  // mistaken for.
  EXPECT_EQ(tessera::asciiAt(bytes("ABC"), 3, 1), 'A');
  EXPECT_EQ(tessera::asciiAt(bytes("ABC"), 3, 3), 'C');
  EXPECT_EQ(tessera::asciiAt(bytes("ABC"), 3, 4), -1);
  EXPECT_EQ(tessera::asciiAt(bytes("ABC"), 3, 0), -1);
  EXPECT_EQ(tessera::asciiAt(bytes(""), 0, 1), -1);
  std::string big(255, 'x');
  big[254] = 'y';
  EXPECT_EQ(tessera::asciiAt(bytes(big.c_str()), 255, 255), 'y');
  EXPECT_EQ(tessera::asciiAt(bytes(big.c_str()), 255, 256), -1);
}

TEST(StringCores, ExtractSpan) {
  struct Case {
    int32_t m, n;
    bool three;
    int from, count;
  } cases[] = {
      {-1, 2, true, 0, 2},  {3, 99, true, 2, 3}, {0, 0, false, 0, 0}, {4, 2, true, 0, 0},
      {300, 300, false, 0, 0}, {2, -1, true, 0, 0}, {5, 5, false, 4, 1}, {0, 5, true, 0, 5},
  };
  // The string is 5 long. `from` is a zero-based offset while m and n count from 1: m=3, n=99 is
  // cut to characters 3 to 5, so from=2 and count=3. With m=-1, n=2 the start is raised to 1,
  // giving from=0 and count=2. For an empty span `from` carries no meaning and is not compared.
  for (const Case& c : cases) {
    tessera::Span s = tessera::extractSpan(5, c.m, c.n, c.three);
    EXPECT_EQ(s.count, c.count) << c.m << "," << c.n;
    if (c.count) {
      EXPECT_EQ(s.from, c.from) << c.m << "," << c.n;
    }
  }
}

TEST(StringCores, LocatePiecesServesBothGetAndSet) {
  const char* s = "a,b,c";
  // `begin` and `end` are zero-based offsets with `end` exclusive: pieces 2 to 3 of "a,b,c" are
  // "b,c", offsets 2 up to 5.
  tessera::PieceSpan r = tessera::locatePieces(bytes(s), 5, bytes(","), 1, 2, 3);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.begin, 2);
  EXPECT_EQ(r.end, 5);
  r = tessera::locatePieces(bytes(s), 5, bytes(","), 1, 2, 2);
  EXPECT_EQ(r.begin, 2);
  EXPECT_EQ(r.end, 3);
  // Beyond the last piece: how many delimiters were there to pass.
  r = tessera::locatePieces(bytes("a"), 1, bytes(","), 1, 3, 3);
  EXPECT_FALSE(r.exists);
  // Piece 3 needs two delimiters before it. "a" has none, so skipped is 0 and a caller that sets
  // the piece has two to add; "a," below has one, which leaves one to add.
  EXPECT_EQ(r.skipped, 0);
  r = tessera::locatePieces(bytes("a,"), 2, bytes(","), 1, 3, 3);
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.skipped, 1);
  // A string ending in a delimiter has an empty last piece.
  r = tessera::locatePieces(bytes("a,"), 2, bytes(","), 1, 2, 2);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.begin, 2);
  EXPECT_EQ(r.end, 2);
  // Occurrences do not overlap.
  r = tessera::locatePieces(bytes("aaaa"), 4, bytes("aa"), 2, 2, 2);
  // The delimiters take offsets 0-1 and 2-3, so piece 2 is the empty stretch between them at
  // offset 2.
  EXPECT_EQ(r.begin, 2);
  EXPECT_EQ(r.end, 2);
  // A huge piece number runs out of delimiters rather than counting on.
  r = tessera::locatePieces(bytes(s), 5, bytes(","), 1, 2147483647, 2147483647);
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.skipped, 2);
}

// A one-character delimiter agrees with the same pieces found by a
// two-character one: every string of up to six characters over "a" and ","
// is written again with each character doubled ("aa", ",;"), and every
// span of pieces 1..8 is located in both.
TEST(StringCores, OneCharacterDelimitersAgreeWithLongerOnes) {
  // Since ";" appears only as the second half of a doubled comma, ",;" can match nowhere else, and
  // every offset in the long string is exactly twice the one in the short string. That makes 127
  // strings with 36 spans each.
  for (int len = 0; len <= 6; ++len) {
    for (int bits = 0; bits < (1 << len); ++bits) {
      std::string one, two;
      for (int i = 0; i < len; ++i) {
        // Bit i of `bits` decides whether character i is a comma, so counting through `bits`
        // yields each string of this length once.
        bool comma = (bits >> i) & 1;
        one += comma ? "," : "a";
        two += comma ? ",;" : "aa";
      }
      for (int32_t first = 1; first <= 8; ++first) {
        for (int32_t last = first; last <= 8; ++last) {
          tessera::PieceSpan a = tessera::locatePieces(bytes(one.c_str()), len, bytes(","), 1, first, last);
          tessera::PieceSpan b = tessera::locatePieces(bytes(two.c_str()), 2 * len, bytes(",;"), 2, first, last);
          ASSERT_EQ(a.exists, b.exists) << one << " " << first << ":" << last;
          EXPECT_EQ(a.skipped, b.skipped) << one << " " << first << ":" << last;
          EXPECT_EQ(2 * a.begin, b.begin) << one << " " << first << ":" << last;
          EXPECT_EQ(2 * a.end, b.end) << one << " " << first << ":" << last;
        }
      }
    }
  }
}

TEST(StringCores, CountPiecesAndFind) {
  // Two delimiters that do not overlap make three pieces; counting overlapping matches would give
  // four. An empty string still has one piece, but an empty delimiter gives 0.
  EXPECT_EQ(tessera::countPieces(bytes("AAAA"), 4, bytes("AA"), 2), 3);
  EXPECT_EQ(tessera::countPieces(bytes(""), 0, bytes(","), 1), 1);
  EXPECT_EQ(tessera::countPieces(bytes("ABC"), 3, bytes(""), 0), 0);
  // The result is the position just after the match: the search starts at 2, matches characters 2
  // to 3 and returns 4. An empty search string matches at the start position itself, even beyond
  // the text, but only up to 255. A start below 1 counts as 1.
  EXPECT_EQ(tessera::findFrom(bytes("AAAA"), 4, bytes("AA"), 2, 2), 4);
  EXPECT_EQ(tessera::findFrom(bytes("ABC"), 3, bytes(""), 0, 255), 255);
  EXPECT_EQ(tessera::findFrom(bytes("ABC"), 3, bytes(""), 0, 256), 0);
  EXPECT_EQ(tessera::findFrom(bytes("ABC"), 3, bytes("BCD"), 3, 1), 0);
  EXPECT_EQ(tessera::findFrom(bytes("ABC"), 3, bytes("ABC"), 3, -7), 4);
}

// --- the functions through the evaluator --------------------------------------

TEST_F(StringFunctions, Ascii) {
  // Numbers are taken as their text and positions lose their fraction: $A(123,2.9) looks at
  // character 2 of "123", which is "2", code 50.
  expectTable({
      {R"($ASCII(""))", text("-1")},
      {R"($ASCII("ABC",256))", text("-1")},
      {R"($ASCII("ABC",3))", text("67")},
      {R"($A("ABC"))", text("65")},
      {R"($A("ABC",0))", text("-1")},
      {R"($A("ABC",4))", text("-1")},
      {R"($A("ABC",-1))", text("-1")},
      {R"($A(123,2.9))", text("50")},
      {R"($A("ABC",1,2))", error(12)},
      {R"($A("ABC")", error(12)},
  });
  EXPECT_EQ(eval(R"($A("A"))").type, tessera::kTypeBinary);
}

TEST_F(StringFunctions, Char) {
  // A negative code adds no character, and a code above 255 keeps its low byte: 321 - 256 = 65,
  // "A".
  expectTable({
      {"$CHAR(65,-1,66)", text("AB")},
      {"$C(-1)", text("")},
      {"$C(321)", text("A")},
      {"$C(72,105)_$C(33)", text("Hi!")},
      {"$C(65", error(12)},
      {"$C(65;", error(12)},
      {"$C()", error(20)},
  });
  EXPECT_EQ(eval("$C(0)").text, std::string(1, '\0'));
  // 255 characters fit in a string; a 256th is too long.
  std::string args = "65";
  // Adds 254 codes to the first one, 255 in all. The -1 below then adds nothing and still fits,
  // while 66 makes the 256th character.
  for (int i = 1; i < 255; ++i) args += ",65";
  EXPECT_EQ(eval("$C(" + args + ",-1)").text, std::string(255, 'A'));
  EXPECT_EQ(eval("$C(" + args + ",66)").error, tessera::kErrTooLong);
}

TEST_F(StringFunctions, Extract) {
  expectTable({
      {"$EXTRACT(12345,2,3)", text("23")},
      {R"($E("ABCDE",-1,2))", text("AB")},
      {R"($E("ABCDE",3,99))", text("CDE")},
      {R"($E("ABCDE",0))", text("")},
      {R"($E("ABCDE",4,2))", text("")},
      {R"($E("",1))", text("")},
      {R"($E("ABCDE",300))", text("")},
      {R"($E("ABCDE",2,-1))", text("")},
      {R"($E("ABCDE"))", text("A")},
      {R"($E("ABCDE",5))", text("E")},
      {R"($E("ABCDE",0,0))", text("")},
      {"$E(1.5,2)", text(".")},
      {"$E(-1.25,2,9)", text("1.25")},
      {R"($E("ABC",1,2,3))", error(12)},
  });
}

TEST_F(StringFunctions, Find) {
  expectTable({
      {R"($FIND("ABCABC","B"))", text("3")},
      {R"($F("ABCABC","B",3))", text("6")},
      {R"($F("AAAA","AA",2))", text("4")},
      {R"($F("ABC","",9))", text("9")},
      {R"($F("ABC","A",0))", text("2")},
      {R"($F("ABC","A",300))", text("0")},
      {R"($F("ABC","D"))", text("0")},
      {R"($F("ABC","C",4))", text("0")},
      {R"($F("ABC"))", error(22)},
      {R"($F("ABC";"A"))", error(22)},
      {R"($F("ABC","A",1,2))", error(12)},
  });
}

TEST_F(StringFunctions, JustifyWidth) {
  expectTable({
      {R"($JUSTIFY("ab",5))", text("   ab")},
      {R"($J("abc",2))", text("abc")},
      {R"($J("abc",3))", text("abc")},
      {"$J(12,-3)", text("12")},
      {"$J(1.5,4)", text(" 1.5")},
      {R"($J("",255))", text(std::string(255, ' '))},
      {R"($J("",256))", error(20)},
      {R"($J("x"))", error(22)},
      {R"($J("x",2,3,4))", error(12)},
  });
}

TEST_F(StringFunctions, JustifyFixed) {
  // Halves round away from zero (2.675 gives 2.68, -2.5 gives -3), and a result that rounds to
  // zero loses its minus sign. The expected values keep nine significant digits: 12345678901 comes
  // out as 12345678900.00, 14 characters, so width 15 adds one space.
  expectTable({
      {"$J(.5,5,2)", text(" 0.50")},
      {"$J(-.5,6,1)", text("  -0.5")},
      {"$J(-0.004,6,2)", text("  0.00")},
      {"$J(2.675,6,2)", text("  2.68")},
      {"$J(-2.5,1,0)", text("-3")},
      {"$J(5,3,0)", text("  5")},
      {"$J(.123456789012,14,12)", text("0.123456789000")},
      {"$J(12345678901,15,2)", text(" 12345678900.00")},
      {R"($J("abc",6,1))", text("   0.0")},
      {"$J(1,-4,2)", text("1.00")},
      {"$J(1,5,-1)", error(30)},
      {"$J(1,5,256)", error(20)},
      {"$J(1,256,2)", error(20)},
  });
}

TEST_F(StringFunctions, Length) {
  expectTable({
      {R"($LENGTH("ABC"))", text("3")},
      {R"($L(""))", text("0")},
      {R"($L("",","))", text("1")},
      {R"($L("AAAA","AA"))", text("3")},
      {R"($L("ABC",""))", text("0")},
      {R"($L("A,,B",","))", text("3")},
      {"$L(-1.50)", text("4")},
      {R"($L("A","B","C"))", error(12)},
  });
}

TEST_F(StringFunctions, Piece) {
  // A first piece below 1 counts as 1, so 0,2 gives "A,B". A last piece before the first, an empty
  // delimiter or a piece past the end gives the empty string and not an error.
  expectTable({
      {R"($PIECE("A,B,C",",",2,3))", text("B,C")},
      {R"($P("A,B,C",",",0,2))", text("A,B")},
      {R"($P("A,B,C",",",4))", text("")},
      {R"($P(",A",","))", text("")},
      {R"($P("A::B::C","::",2))", text("B")},
      {R"($P("ABC",","))", text("ABC")},
      {R"($P("ABC",",",2))", text("")},
      {R"($P("A,B,C","",1))", text("")},
      {R"($P("A,B,C",",",1,0))", text("")},
      {R"($P("A,B,C",",",-5,1))", text("A")},
      {R"($P("A,B,C",",",3,99))", text("C")},
      {R"($P("A,B,C",",",3,2))", text("")},
      {R"($P("A,B,",",",3))", text("")},
      {R"($P("A,B,C",",",300))", text("")},
      {R"($P("A"))", error(22)},
      {R"($P("A",",",1,2,3))", error(12)},
  });
}

TEST_F(StringFunctions, Select) {
  // 1/0 and the inner $S(0:1) would raise errors if computed, so these cases show that pairs
  // before and after the chosen one are only scanned. The concatenation giving "23" shows that
  // normal execution resumes after the closing parenthesis.
  expectTable({
      {"$SELECT(0:1/0,1:2)", text("2")},
      {R"($S(0:"A",0:"B"))", error(35)},
      {R"($S(1:"A",1:"B"))", text("A")},
      {R"($S(0:"A",1:"B"))", text("B")},
      {R"($S(1:"A",0:1/0))", text("A")},
      {R"($S(1:1,0:$S(0:1)))", text("1")},
      {R"($S(0:$S(0:1),1:5))", text("5")},
      {R"($S(0:1,1:2)_$S(1:3))", text("23")},
      {"$S(1)", error(18)},
      {"$S(0:1,1)", error(18)},
      {"$S(1:2", error(12)},
      {"$S(1:2;", error(12)},
      // Syntax is still checked in the pairs that are only scanned.
      {"$S(1:1,1:1+(2:3)", error(12)},
      {"$S(1:1,1:\"a)", error(18)},
  });
  // The selected value keeps its type.
  EXPECT_EQ(eval("$S(0:2,1:1+1)").type, tessera::kTypeBinary);
}

// In scan-only mode the arguments are parsed exactly as when executing, but
// nothing is computed, pushed or raised that depends on values.
TEST_F(StringFunctions, ScanOnly) {
  // Each of these raises an error when executed, for its division, its range or the lack of a true
  // condition, so a silent scan shows that no value was looked at.
  const char* quiet[] = {
      R"($A("ABC",1/0))",   R"($C(1/0,-1))",       R"($E("ABC",1,1/0))", R"($F("A","B",1/0))",
      "$J(1,2,-1)",         "$J(1,999)",           R"($L("A",1/0))",     R"($P("A",",",1,1/0))",
      "$R(0)",              R"($S(0:"A",0:"B"))", "$S(1:1/0)",          "$S(0:1,0:2)_$R(-1)",
  };
  for (const char* e : quiet) EXPECT_EQ(scan(e), -1) << e;
  for (uint8_t mode : {1, 2, 3}) EXPECT_EQ(scan("$S(0:1,1:$S(0:2,1:3))", mode), -1);
  EXPECT_EQ(scan("$C(65"), tessera::kErrParen);
  EXPECT_EQ(scan(R"($F("a"))"), tessera::kErrComma);
  EXPECT_EQ(scan("$S(1)"), tessera::kErrLiteral);
  EXPECT_EQ(scan("$S(1:2,3:4"), tessera::kErrParen);
}

// --- $RANDOM -----------------------------------------------------------------

// Decimal digit strings, most significant first, for an independent check of
// the generator.
std::string mulDigits(const std::string& a, const std::string& b) {
  // Long multiplication: column sums are gathered first and carried afterwards from the right.
  // "12" times "34" gives the columns 0,3,10,8, which carry to 0,4,0,8 and lose the leading zero:
  // "408". The product has at most a.size() + b.size() digits, so column 0 needs no carry.
  std::vector<int> r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) r[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  for (size_t k = r.size() - 1; k > 0; --k) {
    r[k - 1] += r[k] / 10;
    r[k] %= 10;
  }
  std::string s;
  for (int d : r) s += static_cast<char>('0' + d);
  size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? "0" : s.substr(nz);
}
std::string lastDigits(const std::string& s, size_t n) {
  // The remainder modulo 10^n, without leading zeros so that it compares equal to other digit
  // strings.
  std::string t = s.size() > n ? s.substr(s.size() - n) : s;
  size_t nz = t.find_first_not_of('0');
  return nz == std::string::npos ? "0" : t.substr(nz);
}
std::string dropDigits(const std::string& s, size_t n) {
  // Whole division by 10^n; a number of n digits or fewer gives "0".
  return s.size() > n ? s.substr(0, s.size() - n) : "0";
}

TEST_F(StringFunctions, RandomFollowsTheSeedRule) {
  // The seed starts at 1.
  EXPECT_EQ(eval("$RANDOM(1000000)"), text("234567"));
  // The call above has already moved the seed, so it is put back to 1 to start level with the
  // model. The seed is packed decimal, two digits to a byte, with the lowest pair in byte 13.
  std::memset(m->seed, 0, sizeof m->seed);
  m->seed[13] = 0x01;
  std::string seed = "1";
  const int32_t ranges[] = {1000000, 2147483647, 10, 1, 999999999, 7, 123456789, 2};
  for (int round = 0; round < 40; ++round) {
    int32_t n = ranges[round % 8];
    // The model takes one step for each $R call and is not reset between rounds, so a single wrong
    // step would show in later rounds too. The result is n times the new seed with 12 digits
    // dropped, hence between 0 and n-1.
    seed = lastDigits(mulDigits(seed, "234567898763"), 12);
    std::string want = dropDigits(mulDigits(std::to_string(n), seed), 12);
    EXPECT_EQ(eval("$R(" + std::to_string(n) + ")"), text(want)) << "round " << round;
  }
  EXPECT_EQ(eval("$R(0)"), error(20));
  EXPECT_EQ(eval("$R(-5)"), error(20));
  EXPECT_EQ(eval("$R(1,2)"), error(12));
}

TEST_F(StringFunctions, RandomDropsTheUpperSeedDigits) {
  std::memset(m->seed, 0x99, sizeof m->seed);  // all 28 digits 9
  // Only the low 12 digits take part: 999999999999 * 234567898763 mod 10^12.
  std::string want = lastDigits(mulDigits("999999999999", "234567898763"), 12);
  // The new seed is 10^12 - 234567898763 = 765432101237, so a range of 10^9 gives 765432101.
  EXPECT_EQ(eval("$R(1000000000)"), text(dropDigits(mulDigits("1000000000", want), 12)));
  // The low 12 digits fill bytes 8 to 13, so the 16 digits above them must be cleared when the
  // seed is stored.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m->seed[i], 0) << i;
}

TEST(RandomSeed, TickCountsInDecimalAndFinishSetsTheLastDigit) {
  auto m = std::make_unique<Machine>();
  // The seed ends in 9998: the first tick makes 9999, the second carries through two bytes to
  // 10000. A plain binary increment would turn 0x99 into 0x9A.
  m->seed[13] = 0x98;
  m->seed[12] = 0x99;
  tessera::seedTick(*m);
  EXPECT_EQ(m->seed[13], 0x99);
  tessera::seedTick(*m);
  EXPECT_EQ(m->seed[13], 0x00);
  EXPECT_EQ(m->seed[12], 0x00);
  EXPECT_EQ(m->seed[11], 0x01);
  // Only the last digit is replaced, 47 becoming 41; the tens digit stays. A seed ending in 1,
  // multiplied by a number ending in 3, goes on to end in 3, 9, 7 and 1 again, so it cannot run
  // down to zero.
  m->seed[13] = 0x47;
  tessera::seedFinish(*m);
  EXPECT_EQ(m->seed[13], 0x41);
  EXPECT_EQ(m->seed[11], 0x01);
}

}  // namespace
