// Import of ZWR lines: each line is parsed into a name, subscripts and a
// value, encoded as the interpreter encodes them and stored as by SET.
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "globals/zwr.h"
#include "values/value_stack.h"
#include "variables/global_access.h"
#include "variables/subscripts.h"

namespace tessera::globals {

namespace {

// One text of a line: a quoted/$C() string or a bare canonic number.
struct Text {
  std::string s;
  // Set only for bare text. store() reads it for the value alone; a subscript is encoded from its
  // text, quoted or not.
  bool number = false;
};

// A single forward pass over one line: i_ never moves back, so each line needs a parser of its
// own.
class LineParser {
 public:
  // Holds a reference, not a copy: the line must outlive the parser.
  explicit LineParser(const std::string& line) : s_(line) {}

  // Parses the whole line; an empty return is success.
  std::string parse(std::string& name, std::vector<Text>& subs, Text& value) {
    if (!take('^')) return "line does not start with ^";
    if (!parseName(name)) return "bad global name";
    if (take('(')) {
      do {
        Text t;
        if (std::string e = parseText(t); !e.empty()) return e;
        subs.push_back(t);
      } while (take(','));
      if (!take(')')) return "subscripts not closed by )";
    }
    if (!take('=')) return "= missing";
    if (std::string e = parseText(value); !e.empty()) return e;
    // Without this test ^A=1x would be stored as 1 and the rest lost.
    if (i_ != s_.size()) return "text after the value";
    return "";
  }

 private:
  const std::string& s_;
  size_t i_ = 0;

  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      i_++;
      return true;
    }
    return false;
  }
  static bool alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // "%" or a letter, then letters and digits; significant to 8 characters.
  bool parseName(std::string& name) {
    if (i_ >= s_.size() || !(alpha(s_[i_]) || s_[i_] == '%')) return false;
    size_t start = i_++;
    while (i_ < s_.size() && (alpha(s_[i_]) || digit(s_[i_]))) i_++;
    // Longer names are cut, not refused: ^ABCDEFGHI and ^ABCDEFGHJ both store into ABCDEFGH.
    name = s_.substr(start, std::min<size_t>(i_ - start, 8));
    return true;
  }

  std::string parseText(Text& t) {
    if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '$')) {
      do {
        if (std::string e = parseTerm(t.s); !e.empty()) return e;
      } while (take('_'));
      return "";
    }
    // The run is gathered loosely and judged afterwards, so 1-2 is taken whole and then refused as
    // not canonic.
    size_t start = i_;
    while (i_ < s_.size() && (digit(s_[i_]) || s_[i_] == '-' || s_[i_] == '.')) i_++;
    t.s = s_.substr(start, i_ - start);
    t.number = true;
    if (!isCanonicText(reinterpret_cast<const uint8_t*>(t.s.data()), t.s.size())) return "not a canonic number";
    return "";
  }

  // "..." with "" for a quote, or $C(n,...).
  std::string parseTerm(std::string& out) {
    if (take('"')) {
      for (;;) {
        if (i_ >= s_.size()) return "string not closed";
        char c = s_[i_++];
        // A quote followed by another adds one quote and goes on; a lone one ends the string.
        // "a""b" gives a"b.
        if (c == '"' && !take('"')) return "";
        out += c;
      }
    }
    // i_ is at most the line's length, so compare cannot throw; at the end of the line it finds no
    // match.
    if (s_.compare(i_, 3, "$C(") != 0 && s_.compare(i_, 3, "$c(") != 0) return "bad string";
    i_ += 3;
    do {
      size_t start = i_;
      while (i_ < s_.size() && digit(s_[i_])) i_++;
      // At most three digits keeps stoi within range; 256 to 999 are refused below.
      if (i_ == start || i_ - start > 3) return "bad $C code";
      int v = std::stoi(s_.substr(start, i_ - start));
      if (v > 255) return "bad $C code";
      out += static_cast<char>(v);
    } while (take(','));
    return take(')') ? "" : "$C not closed";
  }
};

// Pushes the key (count, name length, name, subscripts) and the value, and
// stores them; returns "" or the error, its number in `code`.
std::string store(Machine& m, const std::string& name, const std::vector<Text>& subs, const Text& value, int& code) {
  // The count and the lengths are each pushed as one byte, so they are checked before the casts
  // could wrap them.
  if (subs.size() > 255) return "too many subscripts";
  for (const Text& t : subs)
    if (t.s.size() > 255) return "subscript too long";
  if (value.s.size() > 255) return "value longer than 255 characters";
  uint16_t base = m.vsp;
  try {
    // Remembers where the key starts, since the pushes below move vsp and globalStore needs the
    // key's place.
    uint16_t key = m.vsp;
    pushByte(m, static_cast<uint8_t>(subs.size()));
    pushByte(m, static_cast<uint8_t>(name.size()));
    pushBytes(m, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
    for (const Text& t : subs) {
      uint8_t enc[256];
      uint8_t n = encodeSubscript(m, reinterpret_cast<const uint8_t*>(t.s.data()), static_cast<uint8_t>(t.s.size()),
                                  enc, false);
      pushByte(m, n);
      pushBytes(m, enc, n);
    }
    const uint8_t* v = reinterpret_cast<const uint8_t*>(value.s.data());
    uint8_t len = static_cast<uint8_t>(value.s.size());
    if (value.number) {
      // Counts the digits after the point: -1.25 has length 5 and the point at index 2, giving 5 -
      // 2 - 1 = 2; without a point it is 0.
      const char* dot = static_cast<const char*>(std::memchr(value.s.data(), '.', len));
      pushBytes(m, v, len);
      pushByte(m, static_cast<uint8_t>(dot ? value.s.data() + len - dot - 1 : 0));
      pushLenType(m, len, kTypeNumText);
    } else {
      pushString(m, v, len);
    }
    globalStore(m, key);
  } catch (const MError& e) {
    // An error may leave a partly pushed key behind; resetting vsp drops it.
    m.vsp = base;
    code = e.code;
    return "error " + std::to_string(e.code);
  }
  m.vsp = base;
  return "";
}

}  // namespace

ImportResult importZwr(Machine& m, std::istream& in) {
  ImportResult r;
  std::string line;
  size_t n = 0;
  // Header lines count too, so badLine is the line's number in the input and the first node line
  // is 3.
  for (int h = 0; h < 2 && std::getline(in, line); h++) n++;
  while (std::getline(in, line)) {
    n++;
    // Drops the carriage return of CRLF input, which would otherwise be refused as text after the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string name;
    std::vector<Text> subs;
    Text value;
    std::string err = LineParser(line).parse(name, subs, value);
    // r.code stays -1 when parsing or a length check fails; only a raised error sets it.
    if (err.empty()) err = store(m, name, subs, value, r.code);
    if (!err.empty()) {
      r.badLine = n;
      r.message = err;
      return r;
    }
    r.nodes++;
  }
  return r;
}

}  // namespace tessera::globals
