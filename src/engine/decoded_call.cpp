// The line a DO placed, when it is one SET command whose arguments all have
// decoded forms and a QUIT: "S args Q" and the line end (see decoded.h).
#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "engine/decoded_forms.h"

namespace tessera::engine {

namespace {

using CalledLine = DecodedCache::CalledLine;

// True while the slots of l's arguments still hold the forms it was checked
// with (another text may have taken a slot since); the text of a routine
// line stays as it is while textGen does.
inline bool stillDecoded(const CalledLine& l) {
  for (int k = 0; k < l.body.count; ++k) {
    const ArgForm& f = *l.body.form[k];
    if (f.at != l.body.at[k] || f.state != kDecoded || f.kind != kSetArgument) return false;
  }
  return true;
}

// Checks the line whose commands start at `start` against its text into l:
// the place of its Q, or 0 (l notes a line that is not such a line, and
// forgets one whose arguments are not all decoded yet).
uint16_t check(Machine& m, DecodedCache& c, uint16_t start, CalledLine& l) {
  const uint8_t* t = m.mem;
  l.start = start;
  l.gen = m.rt.textGen;
  l.quit = 0;
  l.body.count = 0;
  uint16_t p = static_cast<uint16_t>(start + 2);
  for (int k = 0; k < kMaxBodyArguments; ++k) {
    if (p > kPartitionTop - kMaxText) return 0;
    ArgForm& f = slotFor(c, p);
    // A text left to the text interpreter stays so; one not decoded yet
    // may be decoded on its next sight.
    bool seen = f.at == p && f.kind == kSetArgument;
    if (seen && f.state == kRefused && load8(t + p) == f.head) return 0;
    if (!seen || f.state != kDecoded || std::memcmp(t + p, f.text, f.len) != 0) {
      l.gen = 0;
      return 0;
    }
    l.body.at[k] = p;
    l.body.form[k] = &f;
    // After the argument: one space, Q or q alone and the line end; or a
    // comma before an argument that is no indirection.
    uint16_t e = static_cast<uint16_t>(p + f.len - 1);
    uint8_t cls = kCharClass[t[e]];
    if (cls == kClsSpace) {
      if ((t[e + 1] | 0x20) != 'q' || kCharClass[t[e + 2]] != kClsEnd) return 0;
      l.body.count = static_cast<uint8_t>(k + 1);
      l.quit = static_cast<uint16_t>(e + 1);
      return l.quit;
    }
    if (cls != kClsComma || kCharClass[t[e + 1]] == kClsAt) return 0;
    p = static_cast<uint16_t>(e + 1);
  }
  return 0;
}

}  // namespace

const DecodedBody* prepareCalledLine(Machine& m, uint16_t start, uint16_t* quit) {
  DecodedCache* c = m.decoded;
  // The command word is S or s alone, then one space and an argument, as
  // for a FOR body.
  if (!c || m.reference || start > kPartitionTop - kMaxText) return nullptr;
  const uint8_t* t = m.mem;
  if ((t[start] | 0x20) != 's' || t[start + 1] != ' ') return nullptr;
  CalledLine& l = c->called[start % DecodedCache::kCalledLines];
  if (l.start == start && l.gen == m.rt.textGen) {
    if (l.quit == 0) return nullptr;
    if (stillDecoded(l)) {
      *quit = l.quit;
      return &l.body;
    }
  }
  *quit = check(m, *c, start, l);
  return *quit ? &l.body : nullptr;
}

void noteDecodedLine(Machine& m) { ++m.decoded->lines; }

uint64_t decodedLines(const Machine& m) { return m.decoded ? m.decoded->lines : 0; }

}  // namespace tessera::engine
