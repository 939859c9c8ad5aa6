// Matching a subject against a pattern description: backtracking over
// choice points, shortest repetitions first.
//
// Failed states are remembered: whether elements i.. can match the subject
// from position p depends on nothing else, so once such a start has been
// tried to the end without success it is never tried again.  That keeps
// patterns such as .E.E.E.E1"x" polynomial; the answer is the one plain
// backtracking gives.
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// The most elements a description can have: each takes at least 10 bytes
// of the stack area.
constexpr int kMaxElements = kStackSize / 10;
constexpr int kPositions = 256;  // cursor 0..255
constexpr int kWordsPerElement = kPositions / 64;

// One element of the description, decoded.
struct Element {
  uint16_t text;     // offset of the letters or literal characters
  uint8_t count;     // their number
  bool literal;
  int32_t min, max;
  uint64_t classes;  // for code letters: the classes accepted
};

// The whole state of one match.  The tables are filled as far as the
// description needs, not cleared whole.
struct Matcher {
  Matcher(Machine& machine, uint16_t at, uint8_t length, int elements)
      : m(machine), subject(machine.mem + at), len(length), count(elements) {}

  Machine& m;
  const uint8_t* subject;
  int len;
  Element el[kMaxElements];
  int count;
  uint8_t loadedAt[kMaxElements];           // where each element of the path began
  uint64_t failed[kMaxElements * kWordsPerElement];

  // The matching state: the cursor, the remaining minimum and maximum of
  // the element being matched, and the number of choice points held.
  int cursor = 0;
  int32_t remMin = 0, remMax = 0;
  int elem = -1;  // the element being matched
  int choices = 0;

  bool hasFailed(int e, int p) const {
    return failed[e * kWordsPerElement + (p >> 6)] >> (p & 63) & 1;
  }
  void markFailed(int e, int p) { failed[e * kWordsPerElement + (p >> 6)] |= uint64_t{1} << (p & 63); }
};

// Decodes the description into the matcher's element table.
void decode(Matcher& t, uint16_t desc) {
  const uint8_t* mem = t.m.mem;
  uint16_t at = desc;
  for (int i = 0; i < t.count; ++i) {
    Element& e = t.el[i];
    e.literal = mem[at] == kElemLiteral;
    e.count = mem[static_cast<uint16_t>(at + 1)];
    e.text = static_cast<uint16_t>(at + 2);
    at = static_cast<uint16_t>(e.text + e.count);
    e.min = readBinary(mem + at);
    e.max = readBinary(mem + static_cast<uint16_t>(at + 4));
    at = static_cast<uint16_t>(at + 8);
    e.classes = 0;
    if (!e.literal)
      for (int k = 0; k < e.count; ++k) e.classes |= codeClasses(mem[static_cast<uint16_t>(e.text + k)]);
  }
}

// One occurrence of element e at the cursor; advances it on success.
bool occurrence(Matcher& t, const Element& e) {
  if (!e.literal) {
    if (t.cursor >= t.len || !(e.classes >> kCharClass[t.subject[t.cursor]] & 1)) return false;
    ++t.cursor;
    return true;
  }
  if (t.cursor + e.count > t.len ||
      std::memcmp(t.subject + t.cursor, t.m.mem + e.text, e.count) != 0)
    return false;
  t.cursor += e.count;
  return true;
}

// True when what follows the current element is known to fail from the
// cursor: the subject is not used up after the last element, or the next
// element has failed from here before.
bool restFails(const Matcher& t) {
  int next = t.elem + 1;
  return next == t.count ? t.cursor != t.len : t.hasFailed(next, t.cursor);
}

// Matches the current element as often as the remaining minimum says; a
// failed occurrence leaves the minimum non-zero.  Then pushes a choice
// point when the element may repeat once more, unless the rest is known to
// fail from here: then the next occurrence is taken at once, which is what
// resuming that choice point would do.
void repeat(Matcher& t) {
  const Element& e = t.el[t.elem];
  if (e.literal && e.count == 0) {
    t.remMin = 0;  // an empty literal always matches, without moving
    return;
  }
  for (;;) {
    while (t.remMin > 0) {
      if (!occurrence(t, e)) return;
      --t.remMin;
      --t.remMax;
    }
    if (t.remMax == 0) return;
    if (!restFails(t)) break;
    t.remMin = 1;
  }
  uint8_t cp[kChoiceBytes];
  writeBinary(cp, t.remMax);
  cp[4] = static_cast<uint8_t>(t.elem);
  cp[5] = static_cast<uint8_t>(t.elem >> 8);
  cp[6] = static_cast<uint8_t>(t.cursor);
  cp[7] = static_cast<uint8_t>(t.cursor >> 8);
  pushBytes(t.m, cp, kChoiceBytes);
  ++t.choices;
}

// Resumes the most recent choice point: one more occurrence of its element.
// Every element that began after it has now failed from where it began.
void resume(Matcher& t, int& highest) {
  Machine& m = t.m;
  m.vsp = static_cast<uint16_t>(m.vsp - kChoiceBytes);
  const uint8_t* cp = m.mem + m.vsp;
  --t.choices;
  t.remMax = readBinary(cp);
  t.elem = cp[4] | cp[5] << 8;
  t.cursor = cp[6] | cp[7] << 8;
  for (int i = t.elem + 1; i <= highest; ++i) t.markFailed(i, t.loadedAt[i]);
  highest = t.elem;
  t.remMin = 1;
  repeat(t);
}

// The match loop; true on success.
bool run(Matcher& t) {
  int next = 0;      // the element to load next
  int highest = -1;  // the last element loaded on the current path
  for (;;) {
    if (t.remMin == 0) {
      if (next == t.count) {
        if (t.cursor == t.len) return true;
      } else if (!t.hasFailed(next, t.cursor)) {
        t.elem = highest = next++;
        t.loadedAt[t.elem] = static_cast<uint8_t>(t.cursor);
        t.remMin = t.el[t.elem].min;
        t.remMax = t.el[t.elem].max;
        repeat(t);
        continue;
      }
    }
    if (t.choices == 0) return false;
    resume(t, highest);
    next = t.elem + 1;
  }
}

}  // namespace

bool matchPattern(Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count,
                  const PatternAtom* atoms) {
  if (count > kMaxElements) raise(m, kErrStack);
  // With room for a choice point per element the search cannot run out of
  // stack, and the answer alone is wanted: the cursor sets give it.
  if (choicesFit(m, count))
    return atoms ? reachesEnd(m, subject, len, atoms, count) : reachesEnd(m, subject, len, desc, count);
  return matchByBacktracking(m, subject, len, desc, count);
}

bool matchByBacktracking(Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count) {
  if (count > kMaxElements) raise(m, kErrStack);
  Matcher t(m, subject, len, count);
  std::memset(t.failed, 0, sizeof(uint64_t) * kWordsPerElement * count);
  decode(t, desc);
  uint16_t base = m.vsp;
  bool ok = run(t);
  m.vsp = base;
  return ok;
}

namespace {

// Pushes the answer as a one-character string, with the checks (and the
// order of writes and checks) of pushString.
void pushAnswer(Machine& m, uint8_t c) {
  if (static_cast<uint32_t>(m.vsp) + 1 > m.msp) raise(m, kErrStack);
  m.mem[m.vsp] = c;
  m.mem[static_cast<uint16_t>(m.vsp + 1)] = 1;
  m.mem[static_cast<uint16_t>(m.vsp + 2)] = kTypeString;
  m.vsp = static_cast<uint16_t>(m.vsp + 3);
  checkOverflow(m);
}

}  // namespace

void patternMatch(Machine& m, bool negated) {
  uint16_t bytes;
  if (m.skip) {
    parsePattern(m, &bytes);
    return;
  }
  // The subject is text: a string or an integer text, unless the caller
  // left some other value.
  uint8_t type = topType(m);
  uint8_t len = topLen(m);
  uint16_t subject = type == kTypeString || type == kTypeIntText ? static_cast<uint16_t>(m.vsp - 2 - len)
                                                                 : topStart(m);
  const PatternAtom* atoms;
  int count = parsePatternAgain(m, &bytes, &atoms);
  bool ok = matchPattern(m, subject, len, static_cast<uint16_t>(m.vsp - bytes), count, atoms);
  m.vsp = subject;
  pushAnswer(m, ok != negated ? '1' : '0');
}

}  // namespace tessera
