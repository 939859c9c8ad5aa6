// Reading transcript case files (the format is described in transcript.h).
#include "support/transcript.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/transcript_text.h"

namespace transcript {

namespace {

enum class Kind { kNone, kInput, kScreen, kFile, kExpect, kAbsent };

struct Line {
  int number;
  std::string text;
};

// The state of the parse of one file.
struct Parser {
  std::string file;
  std::vector<Case> cases;
  Kind kind = Kind::kNone;
  std::string path;        // of a file, expect or absent block
  int blockLine = 0;
  std::vector<Line> lines;  // of the open block
  bool inCase = false;      // a "===" header has been read
  bool hasInput = false, hasScreen = false;
};

// Text without spaces at either end.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Records the first fault of the current case.
void fail(Parser& p, int line, const std::string& what) {
  Case& c = p.cases.back();
  if (c.error.empty()) c.error = p.file + ".t:" + std::to_string(line) + ": " + what;
}

// True when `path` names a place inside the workspace.
bool safePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return path.back() != '/';
}

// Decodes the lines of the open block with the line ends of `end`.
bool decodeBlock(Parser& p, LineEnd end, std::string& out) {
  out.clear();
  for (size_t i = 0; i < p.lines.size(); ++i) {
    std::string bytes, error;
    bool noEnd = false;
    if (!decodeLine(p.lines[i].text, bytes, noEnd, error)) {
      fail(p, p.lines[i].number, error);
      return false;
    }
    out += bytes;
    bool last = i + 1 == p.lines.size();
    if (noEnd || (last && end == LineEnd::kScreen)) continue;
    out += end == LineEnd::kInput ? "\n" : "\r\n";
  }
  return true;
}

// Ends the open block and stores what it holds in the current case.
void finishBlock(Parser& p) {
  if (p.kind == Kind::kNone) return;
  while (!p.lines.empty() && p.lines.back().text.empty()) p.lines.pop_back();
  Case& c = p.cases.back();
  std::string bytes;
  switch (p.kind) {
    case Kind::kInput:
      if (decodeBlock(p, LineEnd::kInput, bytes)) c.input = bytes;
      break;
    case Kind::kScreen:
      if (decodeBlock(p, LineEnd::kScreen, bytes)) c.screen = bytes;
      break;
    case Kind::kFile:
      if (decodeBlock(p, LineEnd::kFile, bytes)) c.before.push_back({p.path, bytes});
      break;
    case Kind::kExpect:
      if (decodeBlock(p, LineEnd::kFile, bytes)) c.after.push_back({p.path, bytes});
      break;
    case Kind::kAbsent:
      if (!p.lines.empty()) fail(p, p.lines[0].number, "an absent block has no contents");
      c.absent.push_back(p.path);
      break;
    case Kind::kNone:
      break;
  }
  p.kind = Kind::kNone;
  p.lines.clear();
}

// Ends the current case: checks what every case needs.
void finishCase(Parser& p) {
  finishBlock(p);
  if (!p.inCase) return;
  if (!p.hasScreen) fail(p, p.cases.back().line, "the case has no screen block");
}

// Starts a block from its "--- KIND [PATH]" header.
void startBlock(Parser& p, int number, const std::string& header) {
  finishBlock(p);
  std::string rest = trim(header.substr(4));
  size_t sp = rest.find(' ');
  std::string word = rest.substr(0, sp);
  std::string path = sp == std::string::npos ? "" : trim(rest.substr(sp));
  static const std::map<std::string, Kind> kinds = {
      {"input", Kind::kInput}, {"screen", Kind::kScreen}, {"file", Kind::kFile},
      {"expect", Kind::kExpect}, {"absent", Kind::kAbsent}};
  auto it = kinds.find(word);
  if (it == kinds.end()) return fail(p, number, "unknown block \"" + word + "\"");
  Kind kind = it->second;
  bool wantsPath = kind == Kind::kFile || kind == Kind::kExpect || kind == Kind::kAbsent;
  if (wantsPath && !safePath(path))
    return fail(p, number, "a workspace path is needed, e.g. NAME.MMP or B/NAME.TXT");
  if (!wantsPath && !path.empty()) return fail(p, number, "unexpected text after --- " + word);
  bool& once = kind == Kind::kInput ? p.hasInput : p.hasScreen;
  if (!wantsPath) {
    if (once) return fail(p, number, "a second " + word + " block");
    once = true;
  }
  p.kind = kind;
  p.path = path;
  p.blockLine = number;
}

// Reads a whole number from `text` within [lo, hi].
bool number(const std::string& text, int lo, int hi, int& out) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoi(text);
  return out >= lo && out <= hi;
}

// Reads one directive line of the current case.
void directive(Parser& p, int line, const std::string& text) {
  size_t colon = text.find(':');
  std::string key = trim(text.substr(0, colon));
  std::string value = colon == std::string::npos ? "" : trim(text.substr(colon + 1));
  Case& c = p.cases.back();
  if (colon == std::string::npos) return fail(p, line, "expected a directive or a --- block");
  if (key == "config") {
    if (value.find('=') == std::string::npos || value[0] == '=')
      return fail(p, line, "config needs FIELD=VALUE");
    c.config.push_back(value);
  } else if (key == "status") {
    if (!number(value, 0, 255, c.status)) fail(p, line, "status must be 0..255");
  } else if (key == "timeout") {
    if (!number(value, 1, 600, c.timeoutSeconds)) fail(p, line, "timeout must be 1..600 seconds");
  } else if (key == "errors-file") {
    if (value != "yes" && value != "no") return fail(p, line, "errors-file is yes or no");
    c.errorsFile = value == "yes";
  } else {
    fail(p, line, "unknown directive \"" + key + "\"");
  }
}

// Starts a new case from its "=== NAME" header.
void startCase(Parser& p, int line, const std::string& header) {
  finishCase(p);
  Case c;
  c.file = p.file;
  c.name = trim(header.substr(4));
  c.line = line;
  p.cases.push_back(c);
  p.inCase = true;
  p.hasInput = p.hasScreen = false;
  if (p.cases.back().name.empty()) fail(p, line, "the case has no name");
}

// A case that stands for a fault in the file outside any case.
void fileFault(Parser& p, int line, const std::string& what) {
  if (!p.cases.empty() && !p.inCase) return;  // one such case per file is enough
  Case c;
  c.file = p.file;
  c.name = "file " + std::to_string(line);
  c.line = line;
  c.error = p.file + ".t:" + std::to_string(line) + ": " + what;
  p.cases.push_back(c);
}

// Letters and digits of `s`, every other run of characters as one "_".
std::string identifier(const std::string& s) {
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch)) out += static_cast<char>(ch);
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "case" : out;
}

}  // namespace

// Parses one .t file.
std::vector<Case> parseTranscript(const std::string& text, const std::string& file) {
  Parser p;
  p.file = file;
  std::stringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool inCase = p.inCase;
    if (line.rfind("=== ", 0) == 0 || line == "===") {
      startCase(p, number, line + " ");
    } else if (!line.empty() && line[0] == '#') {
      continue;
    } else if (line.rfind("--- ", 0) == 0) {
      if (!inCase) fileFault(p, number, "a block before the first === case");
      else startBlock(p, number, line);
    } else if (p.kind != Kind::kNone) {
      p.lines.push_back({number, line});
    } else if (!trim(line).empty()) {
      if (!inCase) fileFault(p, number, "text before the first === case");
      else directive(p, number, trim(line));
    }
  }
  finishCase(p);
  if (p.cases.empty()) fileFault(p, 1, "the file holds no case");
  return p.cases;
}

// Reads every .t file of a directory and names the cases.
std::vector<Case> loadTranscripts(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".t") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Case> all;
  std::map<std::string, std::string> used;  // id -> where it was first used
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (Case& c : parseTranscript(text.str(), f.stem().string())) {
      std::string where = c.file + ".t:" + std::to_string(c.line);
      c.id = identifier(c.file) + "__" + identifier(c.name);
      std::string base = c.id;
      for (int n = 2; used.count(c.id); ++n) c.id = base + "_" + std::to_string(n);
      if (c.id != base && c.error.empty())
        c.error = where + ": the case name gives the same test name as the case at " + used[base];
      used[c.id] = where;
      all.push_back(c);
    }
  }
  return all;
}

// Shows a case as "file.t:line: name".
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.file << ".t:" << c.line << ": " << c.name;
}

}  // namespace transcript
