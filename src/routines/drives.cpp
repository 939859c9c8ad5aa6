// ZOPTION (the routine and globals drives) and $ZEXISTS.
#include <string>

#include "core/args.h"
#include "base/char_class.h"
#include "base/config_block.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/format.h"
#include "globals/globals.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

inline uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// Writes a text and a drive letter, then a new line.
void showDrive(Machine& m, const char* text, uint8_t drive) {
  writeText(m, reinterpret_cast<const uint8_t*>(text), static_cast<uint16_t>(std::char_traits<char>::length(text)));
  uint8_t letter = static_cast<uint8_t>('A' + drive);
  writeText(m, &letter, 1);
  formatNewLine(m);
}

void setRoutineDrive(Machine& m, uint8_t drive) {
  m.routineDrive = drive;
  m.cfg()[kCfgRoutineDrive] = drive;
}

// The global file is written back and closed before its drive changes.
void setGlobalsDrive(Machine& m, uint8_t drive) {
  globalsClose(m);
  m.globalsDrive = drive;
  m.cfg()[kCfgGlobalsDrive] = drive;
}

// One parameter: a string expression, or nothing before ":" or ")".
void parameter(Machine& m) {
  if (m.cc == kClsColon || m.cc == kClsRParen) {
    static const uint8_t kNothing = 0;
    if (!m.skip) pushString(m, &kNothing, 0);
    return;
  }
  evalString(m);
}

// Pops the parameters, last first: the first sets the routine drive, every
// other non-empty one the globals drive.  A parameter of more than one
// character is error 20.
void applyParameters(Machine& m, int count) {
  for (int i = count - 1; i >= 0; --i) {
    uint8_t len = topLen(m);
    uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
    uint8_t c = m.mem[start];
    m.vsp = start;
    if (len == 0) continue;
    if (len > 1) raise(m, kErrOperand);
    uint8_t drive = static_cast<uint8_t>(upper(c) - 'A');
    if (i == 0) {
      setRoutineDrive(m, drive);
    } else {
      setGlobalsDrive(m, drive);
    }
  }
  globalsClose(m);
}

// One argument: an expression, or "(" parameters separated by ":" ")".
void optionArgument(Machine& m) {
  int count = 1;
  if (m.cc == kClsLParen) {
    advance(m);
    count = 0;
    for (;;) {
      parameter(m);
      ++count;
      if (m.cc != kClsColon) break;
      advance(m);
    }
    expect(m, kClsRParen, kErrParen);
  } else {
    evalString(m);
  }
  if (!m.skip) applyParameters(m, count);
}

// The 11-byte search field of a file name: up to 8 name characters, up to
// 3 extension characters after a ".", upper-cased; "?" matches any
// character.
void searchField(const uint8_t* s, uint8_t len, char* field) {
  for (int i = 0; i < kNameField; ++i) field[i] = ' ';
  int i = 0, n = 0;
  while (i < len && s[i] != '.' && n < 8) field[n++] = static_cast<char>(upper(s[i++]));
  while (i < len && s[i] != '.') ++i;
  if (i >= len) return;
  ++i;
  for (int e = 0; e < 3 && i < len; ++e) field[8 + e] = static_cast<char>(upper(s[i++]));
}

}  // namespace

void cmdZOption(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) {
      showDrive(m, "ROUTINES ON ", m.routineDrive);
      showDrive(m, "GLOBALS ON ", m.globalsDrive);
    }
    commandDone(m);
    return;
  }
  if (m.argForm != kArgsSkipIndirect) optionArgument(m);
  while (!argSeparator(m)) optionArgument(m);
  commandDone(m);
}

void fnZExists(Machine& m) {
  evalString(m);
  expect(m, kClsRParen, kErrParen);
  if (m.skip) return;
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  char pattern[kNameField];
  searchField(m.mem + start, len, pattern);
  m.vsp = start;
  bool found = false;
  for (const std::string& name : m.host->listFiles(m.routineDrive)) {
    char field[kNameField];
    nameToField(name, field);
    if (fieldMatches(pattern, field)) {
      found = true;
      break;
    }
  }
  pushBinary(m, found ? 1 : 0);
}

}  // namespace tessera
