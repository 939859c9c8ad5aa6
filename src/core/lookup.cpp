// The name tables and their lookups.  Names match as their first letter alone
// or as their full name, in upper or lower case; there is no other
// abbreviation.
#include "core/lookup.h"

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"

namespace tessera {

namespace {

struct Name {
  const char* rest;  // the characters after the first letter (full-name lists: all)
  Handler handler;
};

// A first-letter table entry: the one-letter handler and the name list.
struct Letter {
  Handler single;
  const Name* names;
};

[[noreturn]] void unknown(Machine& m) { raise(m, kErrCommand); }
void unknownHandler(Machine& m) { unknown(m); }

const Name kBreakNames[] = {{"REAK", cmdBreak}, {nullptr, nullptr}};
const Name kCloseNames[] = {{"LOSE", cmdClose}, {nullptr, nullptr}};
const Name kDoNames[] = {{"O", cmdDo}, {nullptr, nullptr}};
const Name kElseNames[] = {{"LSE", cmdElse}, {nullptr, nullptr}};
const Name kForNames[] = {{"OR", cmdFor}, {nullptr, nullptr}};
const Name kGotoNames[] = {{"OTO", cmdGoto}, {nullptr, nullptr}};
const Name kHNames[] = {{"ANG", cmdHang}, {"ALT", cmdHalt}, {nullptr, nullptr}};
const Name kIfNames[] = {{"F", cmdIf}, {nullptr, nullptr}};
const Name kKillNames[] = {{"ILL", cmdKill}, {nullptr, nullptr}};
const Name kLockNames[] = {{"OCK", cmdLock}, {nullptr, nullptr}};
const Name kOpenNames[] = {{"PEN", cmdOpen}, {nullptr, nullptr}};
const Name kPrintNames[] = {{"RINT", cmdZPrint}, {nullptr, nullptr}};
const Name kQuitNames[] = {{"UIT", cmdQuit}, {nullptr, nullptr}};
const Name kReadNames[] = {{"EAD", cmdRead}, {nullptr, nullptr}};
const Name kSetNames[] = {{"ET", cmdSet}, {nullptr, nullptr}};
const Name kUseNames[] = {{"SE", cmdUse}, {nullptr, nullptr}};
const Name kViewNames[] = {{"IEW", cmdView}, {nullptr, nullptr}};
const Name kWriteNames[] = {{"RITE", cmdWrite}, {nullptr, nullptr}};
const Name kXecuteNames[] = {{"ECUTE", cmdXecute}, {nullptr, nullptr}};

// Commands, letters A..Y.
const Letter kCommands[25] = {
    {unknownHandler, nullptr},  // A
    {cmdBreak, kBreakNames},    // B
    {cmdClose, kCloseNames},    // C
    {cmdDo, kDoNames},          // D
    {cmdElse, kElseNames},      // E
    {cmdFor, kForNames},        // F
    {cmdGoto, kGotoNames},      // G
    {cmdH, kHNames},            // H
    {cmdIf, kIfNames},          // I
    {unknownHandler, nullptr},  // J
    {cmdKill, kKillNames},      // K
    {cmdLock, kLockNames},      // L
    {unknownHandler, nullptr},  // M
    {unknownHandler, nullptr},  // N
    {cmdOpen, kOpenNames},      // O
    {cmdZPrint, kPrintNames},   // P
    {cmdQuit, kQuitNames},      // Q
    {cmdRead, kReadNames},      // R
    {cmdSet, kSetNames},        // S
    {unknownHandler, nullptr},  // T
    {cmdUse, kUseNames},        // U
    {cmdView, kViewNames},      // V
    {cmdWrite, kWriteNames},    // W
    {cmdXecute, kXecuteNames},  // X
    {unknownHandler, nullptr},  // Y
};

const Name kZCommands[] = {
    {"SAVE", cmdZSave},     {"LOAD", cmdZLoad}, {"PRINT", cmdZPrint},
    {"DELETE", cmdZDelete}, {"REMOVE", cmdZRemove}, {"MOVE", cmdZMove},
    {"GO", cmdZGo},         {"INSERT", cmdZInsert}, {"OPTION", cmdZOption},
    {nullptr, nullptr}};

const Name kFnA[] = {{"SCII", fnAscii}, {nullptr, nullptr}};
const Name kFnC[] = {{"HAR", fnChar}, {nullptr, nullptr}};
const Name kFnD[] = {{"ATA", fnData}, {nullptr, nullptr}};
const Name kFnE[] = {{"XTRACT", fnExtract}, {nullptr, nullptr}};
const Name kFnF[] = {{"IND", fnFind}, {nullptr, nullptr}};
const Name kFnJ[] = {{"USTIFY", fnJustify}, {nullptr, nullptr}};
const Name kFnL[] = {{"ENGTH", fnLength}, {nullptr, nullptr}};
const Name kFnN[] = {{"EXT", fnNext}, {nullptr, nullptr}};
const Name kFnO[] = {{"RDER", fnOrder}, {nullptr, nullptr}};
const Name kFnP[] = {{"IECE", fnPiece}, {nullptr, nullptr}};
const Name kFnR[] = {{"ANDOM", fnRandom}, {nullptr, nullptr}};
const Name kFnS[] = {{"ELECT", fnSelect}, {nullptr, nullptr}};
const Name kFnT[] = {{"EXT", fnText}, {nullptr, nullptr}};
const Name kFnV[] = {{"IEW", fnView}, {nullptr, nullptr}};

// Intrinsic functions, letters A..Y.
const Letter kFunctions[25] = {
    {fnAscii, kFnA},           {unknownHandler, nullptr}, {fnChar, kFnC},
    {fnData, kFnD},            {fnExtract, kFnE},         {fnFind, kFnF},
    {unknownHandler, nullptr}, {unknownHandler, nullptr}, {unknownHandler, nullptr},
    {fnJustify, kFnJ},         {unknownHandler, nullptr}, {fnLength, kFnL},
    {unknownHandler, nullptr}, {fnNext, kFnN},            {fnOrder, kFnO},
    {fnPiece, kFnP},           {unknownHandler, nullptr}, {fnRandom, kFnR},
    {fnSelect, kFnS},          {fnText, kFnT},            {unknownHandler, nullptr},
    {fnView, kFnV},            {unknownHandler, nullptr}, {unknownHandler, nullptr},
    {unknownHandler, nullptr},
};

const Name kZFunctions[] = {{"CHECK", fnZCheck}, {"EXISTS", fnZExists}, {"ORDER", fnZOrder},
                            {"MATH", fnZMath},   {"ADD", fnZAdd},       {nullptr, nullptr}};

const Name kSpecials[] = {{"HOROLOG", svHorolog}, {"IO", svIo},     {"JOB", svJob},
                          {"STORAGE", svStorage}, {"TEST", svTest}, {"X", svX},
                          {"Y", svY},             {nullptr, nullptr}};

const Name kZSpecials[] = {{"COUNT", svZCount}, {"ERROR", svZError},     {"GLOBAL", svZGlobal},
                           {"NAME", svZName},   {"ROUTINE", svZRoutine}, {nullptr, nullptr}};

// SET targets; the handler slot is unused, the index + 1 is the target.
const Name kSetTargets[] = {{"PIECE", nullptr}, {"ERROR", nullptr}, {"X", nullptr},
                            {"Y", nullptr},     {nullptr, nullptr}};

constexpr uint8_t upper(uint8_t c) { return static_cast<uint8_t>(c & ~0x20); }

// True when the text at p starts with `name`, compared with bit 5 cleared.
bool matchesAt(const Machine& m, uint16_t p, const char* name, uint16_t* end) {
  for (; *name; ++name, ++p) {
    if (upper(m.mem[p]) != static_cast<uint8_t>(*name)) return false;
  }
  *end = p;
  return true;
}

// Number of letters from p on.
int countLetters(const Machine& m, uint16_t p) {
  int n = 0;
  while (isLetterClass(kCharClass[m.mem[static_cast<uint16_t>(p + n)]]) && n < 255) ++n;
  return n;
}

// Leaves the text pointer at `p`, stepping over a "(" there.
void leaveAt(Machine& m, uint16_t p) {
  if (m.mem[p] == '(') ++p;
  m.tp = p;
  rescan(m);
}

// Full-name list rule: one letter selects the first entry with that initial,
// otherwise the first entry whose whole name matches.  Returns the index.
int fullNameIndex(Machine& m, uint16_t p, const Name* list, uint16_t* end) {
  int letters = countLetters(m, p);
  if (letters == 1) {
    uint8_t c = upper(m.mem[p]);
    for (int i = 0; list[i].rest; ++i) {
      if (static_cast<uint8_t>(list[i].rest[0]) == c) {
        *end = static_cast<uint16_t>(p + 1);
        return i;
      }
    }
    unknown(m);
  }
  for (int i = 0; list[i].rest; ++i) {
    if (matchesAt(m, p, list[i].rest, end)) return i;
  }
  unknown(m);
}

// First-letter table rule: the letter alone, or the letter and a full name.
Handler letterLookup(Machine& m, const Letter* table) {
  uint8_t c = upper(cur(m));
  if (c < 'A' || c >= 'Y' + 1) unknown(m);
  const Letter& entry = table[c - 'A'];
  uint16_t p = static_cast<uint16_t>(m.tp + 1);
  if (m.mem[p] < 'A') {
    leaveAt(m, p);
    return entry.single;
  }
  if (!entry.names) unknown(m);
  for (const Name* n = entry.names; n->rest; ++n) {
    uint16_t end;
    if (matchesAt(m, p, n->rest, &end)) {
      leaveAt(m, end);
      return n->handler;
    }
  }
  unknown(m);
}

// The one-letter command of every character that starts a command of the
// first-letter table (either case, A..X); null for Y, Z and all else.
struct OneLetterTable {
  Handler single[256];
  OneLetterTable() : single() {
    for (int c = 0; c < 256; ++c) {
      uint8_t u = upper(static_cast<uint8_t>(c));
      if (u >= 'A' && u <= 'X') single[c] = kCommands[u - 'A'].single;
    }
  }
};
// Filled when the program starts, after kCommands above (same file).
const OneLetterTable kOneLetter;

}  // namespace

namespace {

// Any command word but a one-letter one of the first-letter table: Z names,
// full names, and the unknown ones.
[[gnu::noinline]] Handler lookupCommandNamed(Machine& m) {
  uint8_t c = upper(cur(m));
  if (c == 'Z') {
    uint16_t end;
    int i = fullNameIndex(m, static_cast<uint16_t>(m.tp + 1), kZCommands, &end);
    leaveAt(m, end);
    return kZCommands[i].handler;
  }
  if (c == 'Y') unknown(m);
  return letterLookup(m, kCommands);
}

}  // namespace

Handler lookupCommand(Machine& m) {
  m.lockInProgress = false;
  // The usual command word, one letter: the table, without the name lists.
  uint16_t p = static_cast<uint16_t>(m.tp + 1);
  Handler single = kOneLetter.single[cur(m)];
  if (single && m.mem[p] < 'A') {
    leaveAt(m, p);
    return single;
  }
  return lookupCommandNamed(m);
}

namespace {

// Any name after "$" but a one-letter function: full names, Z names and
// the special variables.
[[gnu::noinline]] Handler lookupDollarNamed(Machine& m) {
  uint16_t p = m.tp;
  bool z = upper(m.mem[p]) == 'Z';
  uint16_t after = static_cast<uint16_t>(p + countLetters(m, p));
  bool paren = m.mem[after] == '(';
  uint16_t end;
  if (z) {
    const Name* list = paren ? kZFunctions : kZSpecials;
    int i = fullNameIndex(m, static_cast<uint16_t>(p + 1), list, &end);
    leaveAt(m, end);
    return list[i].handler;
  }
  if (paren) return letterLookup(m, kFunctions);
  int i = fullNameIndex(m, p, kSpecials, &end);
  m.tp = end;
  rescan(m);
  return kSpecials[i].handler;
}

}  // namespace

Handler lookupDollar(Machine& m) {
  uint16_t p = m.tp;
  uint8_t c = upper(m.mem[p]);
  if (m.mem[static_cast<uint16_t>(p + 1)] == '(' && c >= 'A' && c <= 'Y') {
    // One letter and "(": the common form, straight from the letter table.
    m.tp = static_cast<uint16_t>(p + 2);
    rescan(m);
    return kFunctions[c - 'A'].single;
  }
  return lookupDollarNamed(m);
}

int lookupSetTarget(Machine& m) {
  uint16_t p = m.tp;
  if (upper(m.mem[p]) == 'Z') ++p;
  uint16_t end;
  int i = fullNameIndex(m, p, kSetTargets, &end);
  leaveAt(m, end);
  return i + 1;
}

}  // namespace tessera
