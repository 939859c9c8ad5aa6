// The printable notation for byte strings (see escapes.h).
#include "tools/escapes.h"

namespace tessera::tools {

namespace {
// The value of one hex digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Writes `bytes` in the printable notation.
std::string escapeBytes(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte of 0x80 or more would be negative as a plain char, and c >>
  // 4 below would then index outside the digit table.
  for (unsigned char c : bytes) {
    if (c == '\\') out += "\\\\";
    else if (c == 27) out += "\\e";
    else if (c == 13) out += "\\r";
    else if (c == 10) out += "\\n";
    else if (c == 9) out += "\\t";
    else if (c >= 0x20 && c <= 0x7E) out += static_cast<char>(c);
    else {
      // Two digits are written even for small values, since the reader requires exactly two: byte
      // 200 gives 200 >> 4 = 12 and 200 & 15 = 8, so \xc8.
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Reads the printable notation back into bytes.
bool unescapeBytes(const std::string& text, std::string& out, std::string& error) {
  // After a failure `out` keeps what was decoded before the bad escape, so callers must go by the
  // return value.
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "a lone \\ at the end (write a backslash as \\\\)";
      return false;
    }
    // Moves onto the letter after the backslash; the loop's own ++i then steps past it.
    char e = text[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case 'e': out += '\x1b'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // A missing digit counts as a bad one, so text ending in \x4 is refused without reading
        // past its end.
        int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hex digits";
          return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        // i stands on the x here, so two more steps pass both digits.
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e +
                " (known: \\\\ \\e \\r \\n \\t \\xHH; write a backslash as \\\\)";
        return false;
    }
  }
  return true;
}

}  // namespace tessera::tools
