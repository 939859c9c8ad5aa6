// DOS 8.3 name rules shared by every host.
#include "host/dos_names.h"

namespace tessera {

namespace {

// True when c may appear in a name part.
bool nameChar(unsigned char c) {
  if (c < 32 || c == 127) return false;
  return c != '/' && c != '\\' && c != ' ' && c != '?' && c != '*' && c != '.';
}

// True when s[from, to) is a part of 1..max name characters.
bool validPart(const std::string& s, size_t from, size_t to, size_t max) {
  // The order matters: with to below from, the unsigned difference would wrap to a huge number.
  if (to <= from || to - from > max) return false;
  for (size_t i = from; i < to; ++i)
    if (!nameChar(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace

std::string dosUpperName(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = dosUpper(c);
  return out;
}

bool fitsDos83(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return validPart(name, 0, name.size(), 8);
  // Only the first point separates the parts. A second one falls into the extension, where
  // nameChar refuses it, so A.B.C fails; "NAME." fails for its empty extension.
  return validPart(name, 0, dot, 8) && validPart(name, dot + 1, name.size(), 3);
}

std::string fieldToName(const char* field) {
  int n = 8, e = 3;
  while (n > 0 && field[n - 1] == ' ') --n;
  while (e > 0 && field[8 + e - 1] == ' ') --e;
  // The field has no terminator, so the length is passed. A blank name part gives a result such as
  // ".TXT", which fitsDos83 refuses.
  std::string out(field, static_cast<size_t>(n));
  if (e > 0) {
    out += '.';
    out.append(field + 8, static_cast<size_t>(e));
  }
  return out;
}

void nameToField(const std::string& name, char* field) {
  // Filling with spaces first pads both parts, and leaves the extension blank on the early return
  // below.
  for (int i = 0; i < kNameField; ++i) field[i] = ' ';
  size_t dot = name.find('.');
  size_t base = dot == std::string::npos ? name.size() : dot;
  // Characters beyond the eighth are dropped silently, so check with fitsDos83 first.
  for (size_t i = 0; i < base && i < 8; ++i) field[i] = dosUpper(name[i]);
  if (dot == std::string::npos) return;
  for (size_t i = 0; dot + 1 + i < name.size() && i < 3; ++i) field[8 + i] = dosUpper(name[dot + 1 + i]);
}

bool fieldMatches(const char* pattern, const char* field) {
  for (int i = 0; i < kNameField; ++i)
    if (pattern[i] != '?' && pattern[i] != field[i]) return false;
  // The comparison is exact in case, so both fields should be upper case, as nameToField makes
  // them.
  return true;
}

}  // namespace tessera
