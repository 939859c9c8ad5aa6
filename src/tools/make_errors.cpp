// make_errors: builds ERRORS.DAT from the message list errors.txt.
//
//   make_errors INPUT OUTPUT
//
// INPUT holds one line per error number 0..55: the number, spaces, the
// message (at most 31 printable characters); "#" lines and blank lines are
// skipped.  OUTPUT is 14 records of 128 bytes, each of four 32-byte slots:
// the message of error n is in slot n mod 4 of record n div 4, ended by CR,
// the rest of the slot filled with spaces.  On any fault nothing is written
// and the exit status is 1.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kErrors = 56;
constexpr int kSlot = 32;
constexpr int kRecord = 128;
constexpr size_t kMaxMessage = kSlot - 1;

// Reports a fault in the input at line `line`.
bool fault(const std::string& path, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, what.c_str());
  return false;
}

// Parses one message line into `messages`.
bool parseLine(const std::string& path, int lineNo, const std::string& line,
               std::vector<std::string>& messages, std::vector<bool>& seen) {
  size_t i = 0;
  int n = 0, digits = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3) {
    n = n * 10 + (line[i++] - '0');
    ++digits;
  }
  if (digits == 0 || i >= line.size() || line[i] != ' ')
    return fault(path, lineNo, "expected an error number, a space and the message");
  if (n >= kErrors) return fault(path, lineNo, "error number above 55");
  if (seen[n]) return fault(path, lineNo, "error " + std::to_string(n) + " given twice");
  while (i < line.size() && line[i] == ' ') ++i;
  std::string text = line.substr(i);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return fault(path, lineNo, "empty message");
  if (text.size() > kMaxMessage)
    return fault(path, lineNo, "message of " + std::to_string(text.size()) +
                                   " characters, at most 31 allowed");
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return fault(path, lineNo, "message holds a control or non-ASCII byte");
  seen[n] = true;
  messages[n] = text;
  return true;
}

// Reads all 56 messages from `path`.
bool readMessages(const std::string& path, std::vector<std::string>& messages) {
  std::ifstream in(path);
  if (!in) return fault(path, 0, "cannot be read");
  std::vector<bool> seen(kErrors, false);
  messages.assign(kErrors, "");
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!parseLine(path, lineNo, line, messages, seen)) return false;
  }
  for (int n = 0; n < kErrors; ++n)
    if (!seen[n]) return fault(path, lineNo, "no message for error " + std::to_string(n));
  return true;
}

// Lays the messages out in records of four slots.
std::string layout(const std::vector<std::string>& messages) {
  std::string data(kErrors / 4 * kRecord, ' ');
  for (int n = 0; n < kErrors; ++n) {
    size_t at = static_cast<size_t>(n / 4 * kRecord + n % 4 * kSlot);
    data.replace(at, messages[n].size(), messages[n]);
    data[at + messages[n].size()] = '\r';
  }
  return data;
}

// Writes `data` to `path` through a temporary file, so a fault leaves no
// half-written output.
bool writeFile(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
      std::remove(tmp.c_str());
      return fault(path, 0, "cannot be written");
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fault(path, 0, "cannot be written");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_errors INPUT OUTPUT\n", stderr);
    return 2;
  }
  std::vector<std::string> messages;
  if (!readMessages(argv[1], messages)) return 1;
  return writeFile(argv[2], layout(messages)) ? 0 : 1;
}
