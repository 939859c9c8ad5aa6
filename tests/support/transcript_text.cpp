// Reading and writing the "{...}" notation of transcript blocks.
#include "support/transcript_text.h"

#include <cstdint>
#include <vector>

namespace transcript {

namespace {

struct Named {
  const char* name;
  uint8_t byte;
};
constexpr Named kNames[] = {{"CR", 13}, {"LF", 10},  {"TAB", 9}, {"ESC", 27}, {"NUL", 0},
                            {"BS", 8},  {"FF", 12},  {"DEL", 127}, {"SP", 32}};

// The value of one hex digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte a "{NAME}" stands for; false when NAME is not known.
bool namedByte(const std::string& name, uint8_t& out) {
  for (const Named& n : kNames)
    if (name == n.name) return out = n.byte, true;
  if (name.size() == 2 && name[0] == '^') {
    char c = name[1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c >= '@' && c <= '_') return out = static_cast<uint8_t>(c - 64), true;
  }
  if (name.size() == 3 && name[0] == 'x' && hexValue(name[1]) >= 0 && hexValue(name[2]) >= 0)
    return out = static_cast<uint8_t>(hexValue(name[1]) * 16 + hexValue(name[2])), true;
  return false;
}

// Decodes the inside of one "{...}" into `out`.
bool decodeToken(const std::string& token, std::string& out, std::string& error) {
  std::string name = token;
  long count = 1;
  size_t star = token.rfind('*');
  if (star != std::string::npos && star > 0) {
    name = token.substr(0, star);
    std::string digits = token.substr(star + 1);
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      error = "bad repeat count in {" + token + "}";
      return false;
    }
    count = std::stol(digits);
  }
  uint8_t b = 0;
  if (!namedByte(name, b)) {
    error = "unknown {" + token + "} (known: CR LF TAB ESC NUL BS FF DEL SP ^X xHH, "
            "NAME*N, {{, {}, {+})";
    return false;
  }
  out.append(static_cast<size_t>(count), static_cast<char>(b));
  return true;
}

// The notation for one byte that cannot stand for itself, or "".
std::string escapeName(uint8_t b) {
  for (const Named& n : kNames)
    if (n.byte == b && b != 32) return n.name;
  if (b < 32) return std::string("^") + static_cast<char>(b + 64);
  if (b >= 128) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("x") + digits[b >> 4] + digits[b & 15];
  }
  return "";
}

// Writes one line's bytes in the notation, runs of 4 or more equal escaped
// bytes as {NAME*N}.
std::string renderLine(const std::string& bytes) {
  std::string out;
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == ' ') --end;  // trailing spaces as {SP}
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    std::string name = i >= end ? "SP" : escapeName(b);
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i] && (i + run >= end) == (i >= end))
      ++run;
    if (name.empty()) {
      if (b == '{') out += "{{";
      else out += static_cast<char>(b);
      ++i;
    } else if (run >= 4) {
      out += "{" + name + "*" + std::to_string(run) + "}";
      i += run;
    } else {
      out += "{" + name + "}";
      ++i;
    }
  }
  if (out.rfind("#", 0) == 0) out = "{x23}" + out.substr(1);
  if (out.rfind("---", 0) == 0) out = "{x2D}" + out.substr(1);
  if (out.rfind("===", 0) == 0) out = "{x3D}" + out.substr(1);
  return out;
}

// Splits `bytes` at every `sep`.
std::vector<std::string> split(const std::string& bytes, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = bytes.find(sep, start);
    if (at == std::string::npos) break;
    parts.push_back(bytes.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(bytes.substr(start));
  return parts;
}

}  // namespace

// Decodes one block line into bytes.
bool decodeLine(const std::string& line, std::string& out, bool& noLineEnd,
                std::string& error) {
  out.clear();
  noLineEnd = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '{') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t close = line.find('}', i + 1);
    if (close == std::string::npos) {
      error = "a \"{\" without its \"}\" (write a literal \"{\" as \"{{\")";
      return false;
    }
    std::string token = line.substr(i + 1, close - i - 1);
    if (token == "+") {
      if (close + 1 != line.size()) {
        error = "{+} may only end a line";
        return false;
      }
      noLineEnd = true;
    } else if (!token.empty() && !decodeToken(token, out, error)) {
      return false;
    }
    i = close;
  }
  return true;
}

// Writes bytes as block lines that decode back to them.
std::string renderBlock(const std::string& bytes, LineEnd kind) {
  bool screen = kind == LineEnd::kScreen;
  std::vector<std::string> lines = split(bytes, kind == LineEnd::kInput ? "\n" : "\r\n");
  bool open = false;  // the last line has no line end of its own
  if (!screen) {
    if (lines.back().empty() && lines.size() > 1) lines.pop_back();
    else open = true;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = renderLine(lines[i]);
    bool last = i + 1 == lines.size();
    if (last && open) text += "{+}";
    else if (last && text.empty()) text = "{}";
    out += text + "\n";
  }
  return out;
}

}  // namespace transcript
