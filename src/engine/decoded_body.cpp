// FOR bodies made of one SET command whose arguments are all decoded: the
// body is checked against its text once, then its arguments run straight
// from their forms (see decoded.h).
#include "core/char_class.h"
#include "core/partition.h"
#include "engine/decoded.h"
#include "engine/decoded_forms.h"

namespace tessera::engine {

bool prepareBody(Machine& m, uint16_t start, DecodedBody* b) {
  b->count = 0;
  if (b->tries == 0) return false;
  --b->tries;
  DecodedCache* c = m.decoded;
  // The command word is S or s alone, then one space and an argument (the
  // text interpreter's quick way through the command word and openArgs).
  if (!c || m.reference || m.context == kCtxIndirect || start > kPartitionTop - kMaxText) return false;
  const uint8_t* t = m.mem;
  if ((t[start] | 0x20) != 's' || t[start + 1] != ' ') return false;
  uint16_t p = static_cast<uint16_t>(start + 2);
  for (int k = 0; k < kMaxBodyArguments; ++k) {
    if (p > kPartitionTop - kMaxText) return false;
    ArgForm& f = slotFor(*c, p);
    if (f.at != p || f.state != kDecoded || f.kind != kSetArgument || !sameText(t + p, f, f.len)) return false;
    b->at[k] = p;
    b->form[k] = &f;
    // The character after the argument: the line end, or a comma before an
    // argument that is no indirection.
    uint16_t e = static_cast<uint16_t>(p + f.len - 1);
    uint8_t cls = kCharClass[t[e]];
    if (cls == kClsEnd) {
      b->count = static_cast<uint8_t>(k + 1);
      b->tries = 4;
      return true;
    }
    if (cls != kClsComma || kCharClass[t[e + 1]] == kClsAt) return false;
    p = static_cast<uint16_t>(e + 1);
  }
  return false;
}

int runBodyArguments(Machine& m, const DecodedBody& b) {
  for (int k = 0; k < b.count; ++k)
    if (!runSetForm(m, *b.form[k])) return k;
  return b.count;
}

void noteDecodedBody(Machine& m) { ++m.decoded->bodies; }

uint64_t decodedBodies(const Machine& m) { return m.decoded ? m.decoded->bodies : 0; }

}  // namespace tessera::engine
