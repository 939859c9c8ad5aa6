// Parsed patterns remembered by the place of their text.  A remembered parse
// is taken again only when the same characters are found there, followed by
// a character of the same class as the one that ended the pattern, and its
// description fits below the machine stack: every step of the parse depends
// on nothing else, so it is the parse the text gives now, and no stack
// check along the way could have failed.
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "values/pattern.h"

namespace tessera {

namespace {

constexpr int kEntries = 32;  // by the low bits of the text's place
constexpr int kMaxText = 48;   // longest pattern text remembered
constexpr int kMaxDesc = 160;  // largest description remembered
constexpr int kMaxAtoms = kMaxDesc / 10;  // each element takes 10 bytes or more

// One remembered parse; textLen 0 marks an unused entry.
struct Entry {
  uint16_t at;       // where the pattern text began
  uint8_t textLen;   // its characters
  uint8_t endClass;  // class of the character after them
  uint16_t bytes;    // description size
  uint16_t count;    // elements
  uint8_t text[kMaxText];
  uint8_t desc[kMaxDesc];
  PatternAtom atoms[kMaxAtoms];  // desc read out (texts pointing into desc)
};

// Per thread, so that machines in different threads never share entries.
thread_local Entry cache[kEntries];

// The entry for a pattern at `at`.
Entry& slotFor(uint16_t at) { return cache[at % kEntries]; }

// True when entry e is the parse of the text at the text pointer now.
bool holds(const Machine& m, const Entry& e) {
  uint16_t at = m.tp;
  return e.textLen != 0 && e.at == at &&
         static_cast<uint32_t>(m.vsp) + e.bytes <= m.msp &&
         std::memcmp(m.mem + at, e.text, e.textLen) == 0 &&
         kCharClass[m.mem[at + e.textLen]] == e.endClass;
}

// Remembers the parse just made of the text from `at` to the text pointer.
void remember(const Machine& m, uint16_t at, uint16_t bytes, int count) {
  uint32_t len = static_cast<uint16_t>(m.tp - at);
  if (len == 0 || len > kMaxText || bytes > kMaxDesc || count > kMaxAtoms) return;
  if (at + len >= kPartitionArray || m.tp < at) return;  // the text wrapped
  Entry& e = slotFor(at);
  e.at = at;
  e.textLen = static_cast<uint8_t>(len);
  e.endClass = m.cc;
  e.bytes = bytes;
  e.count = static_cast<uint16_t>(count);
  std::memcpy(e.text, m.mem + at, len);
  std::memcpy(e.desc, m.mem + static_cast<uint16_t>(m.vsp - bytes), bytes);
  readDescription(m, static_cast<uint16_t>(m.vsp - bytes), count, e.atoms);
  for (int i = 0; i < count; ++i)  // the texts as kept in the entry
    e.atoms[i].text = e.desc + (e.atoms[i].text - (m.mem + static_cast<uint16_t>(m.vsp - bytes)));
}

}  // namespace

void forgetPatterns() {
  for (Entry& e : cache) e.textLen = 0;
}

int parsePatternAgain(Machine& m, uint16_t* bytes, const PatternAtom** atoms) {
  *atoms = nullptr;
  if (m.skip || m.cc == kClsAt) return parsePattern(m, bytes);
  uint16_t at = m.tp;
  Entry& e = slotFor(at);
  if (holds(m, e)) {
    uint16_t desc = m.vsp;
    m.vsp = static_cast<uint16_t>(desc + e.bytes);
    if (!choicesFit(m, e.count)) std::memcpy(m.mem + desc, e.desc, e.bytes);
    m.tp = static_cast<uint16_t>(at + e.textLen);
    m.cc = e.endClass;
    *bytes = e.bytes;
    *atoms = e.atoms;
    return e.count;
  }
  int count = parsePattern(m, bytes);
  remember(m, at, *bytes, count);
  return count;
}

}  // namespace tessera
