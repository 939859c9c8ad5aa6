// String literals read by the evaluator eight characters at a time must
// give what reading them one by one gives: the value, or error 18 with the
// text pointer on the first character that may not stand in a literal.
#include <random>
#include <string>

#include "decimal_fixture.h"
#include "values/eval.h"

namespace tessera {
namespace {

using testing::newMachine;
using testing::setText;

// What the literal at the start of `text` gives, read one character at a
// time: its value, or "E18@" and the offset of the offending character.
std::string expected(const std::string& text) {
  std::string value;
  for (size_t i = 1;; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        value += '"';
        ++i;
        continue;
      }
      return value;
    }
    if (c < 32 || c > 126) return "E18@" + std::to_string(i);
    value += static_cast<char>(c);
  }
}

std::string evaluated(Machine& m, const std::string& text) {
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  m.skip = 0;
  setText(m, text);
  try {
    evalAtom(m);
  } catch (const MError& e) {
    return "E" + std::to_string(e.code) + "@" + std::to_string(m.tp - testing::kTextAt);
  }
  return testing::topText(m);
}

TEST(EvalLiteral, EveryCharacterAtEveryPlaceOfARun) {
  auto m = newMachine();
  for (int c = 0; c < 256; ++c) {
    if (c == '\r') continue;  // the line end the fixture adds
    for (int at = 0; at < 20; ++at) {
      std::string text = "\"" + std::string(24, 'a') + "\"";
      text[1 + at] = static_cast<char>(c);
      if (c == '"') text.insert(1 + at, 1, '"');  // a doubled quote
      ASSERT_EQ(evaluated(*m, text), expected(text)) << "character " << c << " at " << at;
    }
  }
}

TEST(EvalLiteral, RandomLiteralsWithQuotesAndBadCharacters) {
  auto m = newMachine();
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = "\"";
    int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
      unsigned r = rng() % 100;
      char c = r < 90 ? static_cast<char>(32 + rng() % 95) : r < 97 ? '"' : static_cast<char>(rng() % 256);
      if (c == '\r') c = 'x';
      text += c;
    }
    text += '"';
    ASSERT_EQ(evaluated(*m, text), expected(text)) << text;
  }
}

}  // namespace
}  // namespace tessera
