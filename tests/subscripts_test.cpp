// Variable references: subscript encoding and collation, decoding, the
// reference as parsed onto the value stack, name indirection and the naked
// indicator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/subscripts.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

using Bytes = std::vector<uint8_t>;

// Checks how a variable reference becomes bytes that sort in M order, and how those bytes are laid
// out on the value stack and in a global key. The helpers turn a raised MError into a plain value,
// so tests compare results and failures alike. parse() goes from source text to key bytes, while
// pushKey() builds the same layout by hand for resolve() and compareKeys(). parse() and resolve()
// put the stack pointer back, but variables and the naked indicator live on in the machine, so the
// order of calls within a test matters.
class Subscripts : public vtest::VariablesTest {
 protected:
  // The encoded form of a subscript text, or {0xEE, error} when it raises.
  Bytes encode(const std::string& text, bool allowEmpty = false) {
    uint8_t out[256];
    try {
      // The length goes in as one byte, so a text may have at most 255 characters.
      uint8_t n = encodeSubscript(*m, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<uint8_t>(text.size()), out, allowEmpty);
      return Bytes(out, out + n);
    } catch (const MError& e) {
      return Bytes{0xEE, static_cast<uint8_t>(e.code)};
    }
  }

  std::string decode(const Bytes& enc, bool quote) {
    // Room for the worst case: 255 quote characters, each doubled, plus the two enclosing quotes
    // make 512 bytes.
    uint8_t out[512];
    uint16_t n = decodeSubscript(enc.data(), static_cast<uint8_t>(enc.size()), out, quote);
    return std::string(reinterpret_cast<char*>(out), n);
  }

  // Parses a reference from `text` with the general parser; returns the key
  // bytes (count through the last subscript) and sets *marker.
  Bytes parse(const std::string& text, uint8_t* marker, int* error = nullptr) {
    place(text);
    uint16_t base = m->vsp;
    try {
      parseReference(*m);
    } catch (const MError& e) {
      // Drops whatever was pushed before the error. *error is written only here, so callers preset
      // it to -1 to recognise success, and *marker stays untouched.
      m->vsp = base;
      if (error) *error = e.code;
      return {};
    }
    *marker = m->mem[m->vsp - 1];
    uint16_t ref = refStartBelow(*m, static_cast<uint16_t>(m->vsp - 1));
    EXPECT_EQ(ref, base);
    // The top three bytes are not part of the key: the marker and the two bytes below it.
    Bytes key(m->mem + ref, m->mem + m->vsp - 3);
    m->vsp = base;
    return key;
  }

  // Pushes a key built from a name and subscript texts; returns its offset.
  uint16_t pushKey(const std::string& name, const std::vector<std::string>& subs) {
    // The key stays on the stack after the return, so the offset is good until the caller lowers
    // vsp. The layout is the subscript count, the name length, the name, then a length byte and
    // the encoded bytes for each subscript.
    uint16_t at = m->vsp;
    pushByte(*m, static_cast<uint8_t>(subs.size()));
    pushByte(*m, static_cast<uint8_t>(name.size()));
    pushBytes(*m, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
    for (const std::string& s : subs) {
      Bytes e = encode(s, true);
      pushByte(*m, static_cast<uint8_t>(e.size()));
      for (uint8_t b : e) pushByte(*m, b);
    }
    return at;
  }

  // The text of a resolved key, as $ZORDER would give it.
  std::string keyText(uint16_t key) {
    uint8_t out[255];
    // The name starts two bytes into the key, after the count and the name length, and the
    // subscripts follow it directly.
    uint8_t n = formatGlobalReference(*m, m->mem + key + 2, m->mem[key + 1], m->mem + key + 2 + m->mem[key + 1],
                                      m->mem[key], out);
    return std::string(reinterpret_cast<char*>(out), n);
  }

  std::string resolve(const std::string& name, const std::vector<std::string>& subs) {
    uint16_t base = m->vsp;
    uint16_t ref = pushKey(name, subs);
    std::string r;
    try {
      r = keyText(resolveGlobalKey(*m, ref));
    } catch (const MError& e) {
      r = "error " + std::to_string(e.code);
    }
    // Lowered only after keyText has read the key, and on the error path too, so calls do not pile
    // up on the stack.
    m->vsp = base;
    return r;
  }
};

// A positive number starts with 0x10 plus its count of integer digits, a negative one with 0x0E
// minus that count, and zero with 0x0F. Negative digits are complemented to 9 and the last one to
// 10, so that larger magnitudes sort lower: -1.5 gives 8.5. A last digit 0 becomes 10, written ':'
// without a carry, so -10 gives "8:".
TEST_F(Subscripts, NumbersAreEncodedWithAnExponentByte) {
  struct Case {
    const char* text;
    Bytes enc;
  } cases[] = {
      {"1", {0x11, '1'}},
      {"10", {0x12, '1', '0'}},
      {".5", {0x10, '.', '5'}},
      {"0", {0x0F, '0'}},
      {"-1", {0x0D, '9'}},
      {"-1.5", {0x0D, '8', '.', '5'}},
      {"-10", {0x0C, '8', ':'}},
      {"-.5", {0x0E, '.', '5'}},
      {"123456789012", {0x1C, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'}},
      {"-123456789012", {0x02, '8', '7', '6', '5', '4', '3', '2', '1', '0', '9', '8', '8'}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.text), c.enc) << c.text;
}

// A binary integer is encoded as its canonical text is: at every number
// of digits, around the powers of ten and at both ends of the range.
TEST_F(Subscripts, IntegersAreEncodedAsTheirText) {
  std::vector<int64_t> values = {1, -1, 2147483647, -2147483647, -2147483647 - 1};
  // The counter is 64 bits wide because its last step goes to 10000000000, beyond 32 bits.
  for (int64_t p = 10; p <= 1000000000; p *= 10)
    for (int64_t d : {-1, 0, 1}) {
      values.push_back(p + d);
      values.push_back(-(p + d));
    }
  // Adds values of mixed digits, 1, 10, 73, 514 and so on; the bound keeps v * 7 + 3 within 32
  // bits.
  for (int64_t v = 1; v < 2147483647 / 7; v = v * 7 + 3) values.push_back(v);
  for (int64_t v : values) {
    uint8_t out[16];
    uint8_t n = encodeInteger(static_cast<int32_t>(v), out);
    EXPECT_EQ(Bytes(out, out + n), encode(std::to_string(v))) << v;
  }
}

// A string is stored as its own bytes, without an exponent byte. Twelve digits still make a
// number, but the 13 of 1234567890123 do not.
TEST_F(Subscripts, NonCanonicTextsStayStrings) {
  for (const char* s : {"-0", "01", "1.", "1.50", "-", "--1", "1E2", "1234567890123", "0.5", ".", "+1", " 1",
                        "-01", "1.2.3", "A"}) {
    std::string text(s);
    EXPECT_EQ(encode(text), Bytes(text.begin(), text.end())) << s;
  }
}

TEST_F(Subscripts, EmptyAndControlCharactersAreRefused) {
  EXPECT_EQ(encode(""), (Bytes{0xEE, kErrSubscript}));
  EXPECT_EQ(encode("", true), Bytes{});
  // Control codes have to stay out of strings, because the first byte tells numbers from strings:
  // exponent bytes reach up to 0x1C, while strings begin at the space, 0x20.
  EXPECT_EQ(encode(std::string("a\tb")), (Bytes{0xEE, kErrSubscript}));
  EXPECT_EQ(encode(std::string("\x1f")), (Bytes{0xEE, kErrSubscript}));
  EXPECT_EQ(encode("\x80\xff"), (Bytes{0x80, 0xFF})) << "codes of 128 and above are characters";
  // A 255-character canonic fraction has no room for its exponent byte.
  EXPECT_EQ(encode("." + std::string(254, '1')), (Bytes{0xEE, kErrKeyLong}));
}

TEST_F(Subscripts, EncodedSubscriptsCollateInMOrder) {
  const std::vector<std::string> order = {
      "-123456789012", "-10", "-2", "-1.55", "-1.5", "-1", "-.5", "-.05", "0", ".05", ".5", "1",
      "1.5",           "2",   "10", "123456789012", " ",  "-0", "01", "1234567890123", "A", "B", "a", "aa", "b"};
  // Comparing neighbours is enough when the order is transitive. For example -1.55 is stored as
  // 0x0D "8.45" and -1.5 as 0x0D "8.5", so the plain byte order puts -1.55 first.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    Bytes a = encode(order[i]);
    Bytes b = encode(order[i + 1]);
    EXPECT_LT(compareComponent(a.data(), static_cast<uint8_t>(a.size()), b.data(), static_cast<uint8_t>(b.size())), 0)
        << order[i] << " before " << order[i + 1];
  }
}

TEST_F(Subscripts, KeysCompareNameFirstThenSubscripts) {
  // Each key sorts before the next: a node right before its descendants, the
  // empty subscript of a $ORDER start before every other subscript.
  const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
      {"A", {}},           {"AB", {}},       {"X", {}},        {"X", {""}},       {"X", {"-1"}},
      {"X", {"1"}},        {"X", {"1", "2"}}, {"X", {"1", "a"}}, {"X", {"2"}},      {"X", {"a"}},
      {"XA", {}},          {"Y", {"1"}},     {"a", {}}};
  std::vector<uint16_t> at;
  // All keys are left on the stack together, so that any two can be compared in place.
  for (const auto& k : keys) at.push_back(pushKey(k.first, k.second));
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    const uint8_t* a = m->mem + at[i];
    const uint8_t* b = m->mem + at[i + 1];
    // compareKeys takes the key from its name length on, with the subscript count as a separate
    // argument; hence a + 1 and a[0].
    EXPECT_LT(compareKeys(a + 1, a[0], b + 1, b[0]), 0) << i;
    EXPECT_GT(compareKeys(b + 1, b[0], a + 1, a[0]), 0) << i;
    EXPECT_EQ(compareKeys(a + 1, a[0], a + 1, a[0]), 0) << i;
  }
}

TEST_F(Subscripts, DecodingGivesTheTextBack) {
  // The negative numbers check that the complement is undone with its zeros kept: -99.99 is stored
  // as 0x0C "00.01". "-0" and "-" are strings and must come back unchanged.
  for (const char* s : {"0", "1", "-1", "10", "-10", ".5", "-.5", "-1.5", "123456789012", "-123456789012",
                        "-.0001", "99.99", "-99.99", "-0", "abc", "", "-"}) {
    std::string text(s);
    EXPECT_EQ(decode(encode(text, true), false), text) << s;
  }
  EXPECT_EQ(decode(encode("a\"b"), true), "\"a\"\"b\"");
  EXPECT_EQ(decode(encode("-1.5"), true), "-1.5") << "numbers are not quoted";
  EXPECT_EQ(decode(encode("", true), true), "\"\"");
}

TEST_F(Subscripts, TheReferenceLayoutOnTheValueStack) {
  uint8_t marker = 0;
  // Read as two subscripts, a name of one character, X, then two bytes for the number 1 and one
  // byte for the string a.
  EXPECT_EQ(parse("X(1,\"a\")", &marker), (Bytes{2, 1, 'X', 2, 0x11, '1', 1, 'a'}));
  EXPECT_EQ(marker, kRefLocal);
  EXPECT_EQ(parse("^G(-1)", &marker), (Bytes{1, 1, 'G', 2, 0x0D, '9'}));
  EXPECT_EQ(marker, kRefGlobal);
  EXPECT_EQ(parse("^(2)", &marker), (Bytes{1, 0, 2, 0x11, '2'})) << "naked: name length 0";
  EXPECT_EQ(parse("%abc9", &marker), (Bytes{0, 5, '%', 'a', 'b', 'c', '9'}));
  EXPECT_EQ(parse("ABCDEFGHIJ", &marker), parse("ABCDEFGH", &marker)) << "8 characters are significant";
  EXPECT_NE(parse("abc", &marker), parse("ABC", &marker));
  // The same node whatever the form of the subscript's value.
  EXPECT_EQ(parse("X(1)", &marker), parse("X(\"1\")", &marker));
  // 1.0 is a numeric literal and is reduced to 1 before encoding, whereas the string "01" keeps
  // its zero and names another node.
  EXPECT_EQ(parse("X(1)", &marker), parse("X(1.0)", &marker));
  EXPECT_NE(parse("X(1)", &marker), parse("X(\"01\")", &marker));
  EXPECT_EQ(parse("X(2-3)", &marker), (Bytes{1, 1, 'X', 2, 0x0D, '9'}));
  // Nothing is pushed in skip mode.
  place("X(1,Y)");
  // Y has no value, which would raise an error in normal mode; in skip mode the text is still
  // parsed to its end, but nothing is looked up.
  m->skip = 1;
  uint16_t base = m->vsp;
  parseReference(*m);
  EXPECT_EQ(m->vsp, base);
  EXPECT_EQ(m->cc, kClsEnd);
}

TEST_F(Subscripts, ReferenceSyntaxErrors) {
  struct Case {
    const char* text;
    int error;
  } cases[] = {
      {"X(1", kErrParen},       {"X(1;", kErrParen},  {"^1", kErrName},    {"1", kErrName},
      {"X(\"\")", kErrSubscript}, {"X(1,\"\")", kErrSubscript}, {"^(1", kErrParen}, {"X(Y)", kErrUndefLocal},
  };
  for (const Case& c : cases) {
    uint8_t marker;
    // Preset to a value no case expects, so a text that parses without an error fails the
    // comparison.
    int error = -1;
    parse(c.text, &marker, &error);
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST_F(Subscripts, LocalKeysAreLimitedTo253Bytes) {
  // Name X: 1 + 1 + 1 bytes, then one subscript of L characters: L + 1.
  uint8_t marker;
  int error = -1;
  // A becomes 249 spaces, which makes 3 + 1 + 249 = 253 bytes, the longest key allowed. B is one
  // character longer and comes to 254.
  ASSERT_EQ(run("S A=$J(\"\",249),B=A_\"b\""), -1) << "needs $JUSTIFY";
  EXPECT_EQ(parse("X(A)", &marker, &error).size(), 253u);
  EXPECT_EQ(error, -1);
  parse("X(B)", &marker, &error);
  EXPECT_EQ(error, kErrKeyLong);
  // A global reference is only limited when it is resolved.
  error = -1;
  EXPECT_EQ(parse("^X(B)", &marker, &error).size(), 254u);
  EXPECT_EQ(error, -1);
}

TEST_F(Subscripts, NameAndSubscriptIndirection) {
  ASSERT_EQ(run("S A=\"X(3)\",X(3,1,2)=\"deep\",B=\"@C\",C=\"Y\",Y=\"why\",Y(7)=\"y7\",D=\"X\",X=\"ex\""), -1);
  // The subscripts after the second "@" are added to those in the indirect text: X(3) with (1,2)
  // gives X(3,1,2).
  EXPECT_EQ(eval("@A@(1,2)"), "deep");
  // Indirection is followed twice here, from B to "@C" and from C to "Y".
  EXPECT_EQ(eval("@B"), "why");
  EXPECT_EQ(eval("@B@(7)"), "y7");
  EXPECT_EQ(eval("@D_@C"), "exwhy");
  // X(3,1) has no value of its own but has the descendant X(3,1,2), hence 10.
  EXPECT_EQ(eval("$D(@A@(1))"), "10");
  ASSERT_EQ(run("S E=\"X Y\",F=\"X\""), -1);
  EXPECT_EQ(eval("@E"), "error 24") << "indirect text not used up";
  EXPECT_EQ(eval("@F@1"), "error 24") << "\"@\" after an indirect name needs \"(\"";
  ASSERT_EQ(run("S @F=5,@A@(9)=6"), -1);
  EXPECT_EQ(eval("X"), "5");
  EXPECT_EQ(eval("X(3,9)"), "6");
  EXPECT_EQ(run("S:0 @F=7,@A@(9)=8"), -1) << "skip mode passes over the names";
  EXPECT_EQ(eval("X_X(3,9)"), "56");
}

// The calls share one machine and build on each other. The indicator keeps the last subscripted
// key without its final subscript, and a naked reference appends its own subscripts to that.
TEST_F(Subscripts, TheNakedIndicator) {
  EXPECT_EQ(resolve("", {"1"}), "error 36") << "no subscripted global yet";
  EXPECT_EQ(resolve("A", {}), "^A");
  EXPECT_EQ(resolve("", {"1"}), "error 36") << "an unsubscripted global leaves it empty";
  EXPECT_EQ(resolve("A", {"1"}), "^A(1)");
  EXPECT_EQ(resolve("", {"2"}), "^A(2)");
  EXPECT_EQ(resolve("X", {"1", "2"}), "^X(1,2)");
  EXPECT_EQ(resolve("Y", {}), "^Y");
  // ^Y has no subscripts and leaves the indicator at ^X(1, as set two calls earlier.
  EXPECT_EQ(resolve("", {"3"}), "^X(1,3)");
  EXPECT_EQ(resolve("", {"4", "a\"b"}), "^X(1,4,\"a\"\"b\")");
  // The previous naked reference moved the indicator down a level, to ^X(1,4.
  EXPECT_EQ(resolve("", {"5"}), "^X(1,4,5)");
}

TEST_F(Subscripts, GlobalKeysAreLimitedTo100Bytes) {
  // Count, name length and name take 3 bytes, the subscript 1 + 96, which makes exactly 100.
  EXPECT_EQ(resolve("G", {std::string(96, 'a')}), "^G(\"" + std::string(96, 'a') + "\")");
  EXPECT_EQ(resolve("G", {std::string(97, 'a')}), "error 15");
  // The key has 3 + 49 + 48 = 100 bytes. The expected size is that of the text: "^G(", 48 and 47
  // characters in quotes, a comma and the closing parenthesis.
  EXPECT_EQ(resolve("G", {std::string(48, 'a'), std::string(47, 'b')}).size(), 3u + 50 + 1 + 49 + 1);
  EXPECT_EQ(resolve("G", {std::string(48, 'a'), std::string(48, 'b')}), "error 15");
  // The expansion of a naked reference is limited the same way.
  EXPECT_EQ(resolve("H", {std::string(48, 'a'), "1"}).substr(0, 3), "^H(");
  EXPECT_EQ(resolve("", {std::string(47, 'b')}).size(), 3u + 50 + 1 + 49 + 1);
  EXPECT_EQ(resolve("", {std::string(48, 'b')}), "error 15");
}

}  // namespace
