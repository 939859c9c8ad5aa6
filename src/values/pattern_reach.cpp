// Matching by cursor sets: after each element of the description, the set
// of subject positions that some division of the elements so far can end
// at.  The subject matches when its end is in the last set.  This is the
// answer the backtracking search gives, found without choice points.
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

constexpr int kClasses = 64;  // class numbers are below 64

// For each char class, true when a single character has it: a literal of
// that one character is found where its class is.
const bool* loneClasses() {
  static const struct Table {
    bool lone[kClasses] = {};
    Table() {
      int members[256] = {};
      for (int c = 0; c < 256; ++c) ++members[kCharClass[c]];
      for (int k = 0; k < kClasses; ++k) lone[k] = members[k] == 1;
    }
  } table;
  return table.lone;
}

// A set of cursor positions, one bit each: W words hold 0 .. 64W-1.
template <int W>
struct Bits {
  uint64_t w[W];
};

template <int W>
Bits<W> operator&(Bits<W> a, const Bits<W>& b) {
  for (int i = 0; i < W; ++i) a.w[i] &= b.w[i];
  return a;
}

template <int W>
Bits<W> operator|(Bits<W> a, const Bits<W>& b) {
  for (int i = 0; i < W; ++i) a.w[i] |= b.w[i];
  return a;
}

// True when the set has no member.
template <int W>
bool empty(const Bits<W>& a) {
  uint64_t any = 0;
  for (int i = 0; i < W; ++i) any |= a.w[i];
  return any == 0;
}

// True when every member of a is in b.
template <int W>
bool within(const Bits<W>& a, const Bits<W>& b) {
  uint64_t out = 0;
  for (int i = 0; i < W; ++i) out |= a.w[i] & ~b.w[i];
  return out == 0;
}

// Every member moved up by n (1..255).
template <int W>
Bits<W> shifted(const Bits<W>& s, int n) {
  Bits<W> r;
  int q = n >> 6, b = n & 63;
  for (int i = W - 1; i >= 0; --i) {
    uint64_t v = i >= q ? s.w[i - q] << b : 0;
    if (b && i > q) v |= s.w[i - q - 1] >> (64 - b);
    r.w[i] = v;
  }
  return r;
}

// The sum of the two sets read as numbers (carries pass between words).
template <int W>
Bits<W> sum(const Bits<W>& a, const Bits<W>& b) {
  Bits<W> r;
  uint64_t carry = 0;
  for (int i = 0; i < W; ++i) {
    uint64_t s = a.w[i] + b.w[i];
    uint64_t c = s < a.w[i];
    r.w[i] = s + carry;
    carry = c | (r.w[i] < s);
  }
  return r;
}

// Where one or more single-character occurrences lead from `from`: each
// start inside a run of occurrence positions reaches every position up to
// the run's end.  Adding the starts to the runs carries through them.
template <int W>
Bits<W> runOn(const Bits<W>& from, const Bits<W>& occ) {
  Bits<W> x = from & occ;
  Bits<W> s = sum(occ, x);
  Bits<W> f;
  for (int i = 0; i < W; ++i) f.w[i] = ((s.w[i] ^ occ.w[i]) | x.w[i]) & occ.w[i];
  return shifted(f, 1);
}

// The subject, with the positions of each char class present in it.
template <int W>
struct Subject {
  const uint8_t* s;
  int len;
  uint64_t present = 0;       // the classes present, as bits by class number
  Bits<W> byClass[kClasses];  // valid for the classes present only

  Subject(const uint8_t* text, int length) : s(text), len(length) {
    for (int p = 0; p < len; ++p) {
      uint8_t c = kCharClass[s[p]];
      if (!(present >> c & 1)) {
        present |= uint64_t{1} << c;
        byClass[c] = Bits<W>{};
      }
      byClass[c].w[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }

  // The positions of characters in any of the classes given.
  Bits<W> ofClasses(uint64_t classes) const {
    Bits<W> r{};
    for (uint64_t left = present & classes; left; left &= left - 1)
      r = r | byClass[__builtin_ctzll(left)];
    return r;
  }

  // The positions where the literal text[0..n) begins (n >= 1).
  Bits<W> ofLiteral(const uint8_t* text, int n) const {
    Bits<W> r{};
    uint8_t c = kCharClass[text[0]];
    if (n == 1 && loneClasses()[c]) return present >> c & 1 ? byClass[c] : r;
    for (int p = 0; p + n <= len; ++p) {
      const void* hit = std::memchr(s + p, text[0], static_cast<size_t>(len - n - p + 1));
      if (!hit) break;
      p = static_cast<int>(static_cast<const uint8_t*>(hit) - s);
      int k = 1;
      while (k < n && s[p + k] == text[k]) ++k;
      if (k == n) r.w[p >> 6] |= uint64_t{1} << (p & 63);
    }
    return r;
  }
};

// Reads the element at `at` into a and returns the offset of the next one.
uint16_t readElement(const Machine& m, uint16_t at, PatternAtom& a) {
  a.literal = m.mem[at] == kElemLiteral;
  a.count = m.mem[static_cast<uint16_t>(at + 1)];
  a.text = m.mem + static_cast<uint16_t>(at + 2);
  at = static_cast<uint16_t>(at + 2 + a.count);
  a.min = readBinary(m.mem + at);
  a.max = readBinary(m.mem + static_cast<uint16_t>(at + 4));
  a.classes = 0;
  if (!a.literal)
    for (int k = 0; k < a.count; ++k) a.classes |= codeClasses(a.text[k]);
  return static_cast<uint16_t>(at + 8);
}

// The elements read one by one from the description on the stack.
struct FromDescription {
  const Machine& m;
  uint16_t at;
  PatternAtom atom;
  const PatternAtom& next() {
    at = readElement(m, at, atom);
    return atom;
  }
};

// The elements read out before.
struct FromAtoms {
  const PatternAtom* atoms;
  const PatternAtom& next() { return *atoms++; }
};

// The positions reached from `from` by the atom taken min..max times.
template <int W>
[[gnu::always_inline]] inline Bits<W> afterAtom(const Bits<W>& from, const Subject<W>& subj, const PatternAtom& a) {
  if (a.literal && a.count == 0) return from;  // matches without moving
  Bits<W> occ;
  if (a.literal) {
    occ = subj.ofLiteral(a.text, a.count);
  } else {
    occ = subj.ofClasses(a.classes);
  }
  int step = a.literal ? a.count : 1;
  Bits<W> cur = from;
  for (int32_t k = 0; k < a.min; ++k) {  // exactly min occurrences
    cur = shifted(cur & occ, step);
    if (empty(cur)) return cur;
  }
  if (a.max < 0 && step == 1) return cur | runOn(cur, occ);
  Bits<W> reached = cur;
  for (int32_t k = a.min; a.max < 0 || k < a.max; ++k) {
    cur = shifted(cur & occ, step);
    // Nothing new: further occurrences only reach what is reached already.
    if (within(cur, reached)) break;
    reached = reached | cur;
  }
  return reached;
}

// The match over a subject of at most 64W - 1 characters.
template <int W, typename Source>
bool reachesEndIn(const uint8_t* s, int len, Source elements, int count) {
  Subject<W> subj(s, len);
  Bits<W> cur{};
  cur.w[0] = 1;  // the cursor starts at 0
  for (int e = 0; e < count; ++e) {
    cur = afterAtom(cur, subj, elements.next());
    if (empty(cur)) return false;
  }
  return cur.w[len >> 6] >> (len & 63) & 1;
}

// Both ways of reading the elements, by subject length.
template <typename Source>
bool reachesEndFrom(const Machine& m, uint16_t subject, uint8_t len, Source elements, int count) {
  const uint8_t* s = m.mem + subject;
  if (len < 64) return reachesEndIn<1>(s, len, elements, count);
  return reachesEndIn<4>(s, len, elements, count);
}

}  // namespace

void readDescription(const Machine& m, uint16_t desc, int count, PatternAtom* out) {
  for (int e = 0; e < count; ++e) desc = readElement(m, desc, out[e]);
}

bool reachesEnd(const Machine& m, uint16_t subject, uint8_t len, uint16_t desc, int count) {
  return reachesEndFrom(m, subject, len, FromDescription{m, desc, {}}, count);
}

bool reachesEnd(const Machine& m, uint16_t subject, uint8_t len, const PatternAtom* atoms, int count) {
  return reachesEndFrom(m, subject, len, FromAtoms{atoms}, count);
}

}  // namespace tessera
