// $DATA, $ORDER, $NEXT and $ZORDER: the shape of the variable tree.
#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "values/value_stack.h"
#include "variables/global_access.h"
#include "variables/key_match.h"
#include "variables/local_order.h"
#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

// Accepts empty subscripts while the argument of $ORDER or $ZORDER is parsed.
struct EmptySubscripts {
  Machine& m;
  uint8_t saved;
  explicit EmptySubscripts(Machine& mm) : m(mm), saved(mm.sym.emptySubscripts) { m.sym.emptySubscripts = 1; }
  ~EmptySubscripts() { m.sym.emptySubscripts = saved; }
};

// parseReference without its reference marker, which these functions
// would drop at once: only the check of its push is made, and when that
// push would fail it is made, for the same error.
inline uint8_t parseUnmarked(Machine& m) {
  uint8_t kind = parseRef(m);
  if (kind == 0) raise(m, kErrName);
  if (!m.skip && m.vsp >= m.msp) pushByte(m, kind);
  return kind;
}

// Parses the one argument and its ")"; returns the kind and sets *ref to
// the key (nothing in skip mode).
uint8_t argument(Machine& m, bool emptyOk, uint16_t* ref) {
  uint8_t kind;
  if (emptyOk) {
    EmptySubscripts allow(m);
    kind = parseUnmarked(m);
  } else {
    kind = parseUnmarked(m);
  }
  if (m.cc != kClsRParen) raise(m, kErrParen);
  advance(m);
  if (!m.skip) *ref = refStartBelow(m, m.vsp);
  return kind;
}

// True when the node in `slot` is the node at `key` (a key of keyLen bytes)
// or one of its descendants; false at the end.
bool isInTree(const Machine& m, uint16_t slot, uint16_t key, uint16_t keyLen) {
  if (slot >= m.routineEndTag) return false;
  uint16_t ek = symKey(m, slot);
  if ((m.mem[ek] & ~kMarkBit) < m.mem[key]) return false;
  uint16_t body = static_cast<uint16_t>(keyLen - 1);
  return sharedBody(m, key, ek, body) == body;
}

}  // namespace

int localData(Machine& m, uint16_t ref, uint16_t keyLen) {
  bool found;
  uint16_t slot = findLocal(m, ref, keyLen, symHint(m, ref), &found);
  int r = found ? 1 : 0;
  if (found) slot = static_cast<uint16_t>(slot + 2);
  if (isInTree(m, slot, ref, keyLen)) r += 10;
  return r;
}

namespace {

// Pushes a copy of the key at `key` with a byte 0 appended to its last
// subscript: it sorts after that subscript's whole subtree and before its
// next sibling.  Returns the copy's offset.
uint16_t pushAfterKey(Machine& m, uint16_t key) {
  uint16_t size = static_cast<uint16_t>(1 + keyBodySize(m.mem + key + 1, m.mem[key]));
  uint16_t copy = m.vsp;
  pushBytes(m, m.mem + key, size);
  const uint8_t* subs = m.mem + copy + 2 + m.mem[copy + 1];
  uint16_t last = static_cast<uint16_t>(skipSubscripts(subs, m.mem[copy] - 1) - m.mem);
  ++m.mem[last];
  pushByte(m, 0);
  return copy;
}

// The subscript at `level` (0-based) of `n` subscripts from `subs`, when
// those before it equal the reference's; else null.
const uint8_t* sameParent(const uint8_t* refSubs, uint16_t refCount, const uint8_t* subs, uint16_t n) {
  if (n < refCount) return nullptr;
  if (compareSubscripts(refSubs, refCount - 1, subs, refCount - 1) != 0) return nullptr;
  return skipSubscripts(subs, refCount - 1);
}

// The next subscript of a local at the level of the reference's last one,
// with its length byte, read in the node's entry; null when there is none:
// the general way, a search for the node after the key's subtree.
const uint8_t* nextLocalSearched(Machine& m, uint16_t key) {
  uint8_t count = m.mem[key];
  uint16_t slot = symFindNext(m, key);
  uint16_t len = symSharedPrefix(m, slot, key, static_cast<uint8_t>(count - 1));
  if (len == 0) return nullptr;
  uint16_t ek = symKey(m, slot);
  if ((m.mem[ek] & ~kMarkBit) < count) return nullptr;
  return m.mem + static_cast<uint16_t>(ek + 1 + len);
}

}  // namespace

// In one comparison where the node after the key (or after the key's node)
// is not in its subtree: that node is then the one the search finds, and it
// becomes the key's hint as it does there.  The subtree itself takes the
// search.
const uint8_t* nextLocalSubscript(Machine& m, uint16_t key, uint16_t keyLen) {
  uint16_t& hint = symHint(m, key);
  bool found;
  uint16_t slot = findLocal(m, key, keyLen, hint, &found);
  if (found) slot = static_cast<uint16_t>(slot + 2);
  if (slot >= m.routineEndTag) return nullptr;
  uint8_t count = m.mem[key];
  uint16_t ek = symKey(m, slot);
  if ((m.mem[ek] & ~kMarkBit) < count) {
    // Fewer subscripts: no descendant, and no sibling either.
    hint = slot;
    return nullptr;
  }
  uint16_t body = static_cast<uint16_t>(keyLen - 1);
  uint16_t shared = sharedBody(m, key, ek, body);
  if (shared == body) return nextLocalSearched(m, key);
  hint = slot;
  // The last subscript's length byte, counted from the name length byte.
  const uint8_t* subs = m.mem + key + 2 + (m.mem[key + 1] & 0x7F);
  uint16_t last = static_cast<uint16_t>(skipSubscripts(subs, count - 1) - (m.mem + key + 1));
  if (shared < last) return nullptr;
  return m.mem + static_cast<uint16_t>(ek + 1 + last);
}

namespace {

// The next subscript at the level of the reference's last one, with its
// length byte: in the node's entry for a local, copied to `out` for a
// global; null when there is none.
const uint8_t* nextSubscript(Machine& m, uint16_t ref, uint8_t kind, uint8_t* out) {
  if (kind != kRefGlobal) return nextLocalSubscript(m, ref, static_cast<uint16_t>(m.vsp - 2 - ref));
  uint16_t key = resolveGlobalKey(m, ref);
  uint16_t base = m.vsp;
  const uint8_t* refName = m.mem + key + 1;
  const uint8_t* refSubs = refName + 1 + refName[0];
  uint16_t count = m.mem[key];
  const uint8_t* sub = nullptr;
  uint16_t next = globalNextKey(m, pushAfterKey(m, key));
  if (next) sub = sameParent(refSubs, count, m.mem + next + 1, m.mem[next]);
  if (sub) std::memcpy(out, sub, sub[0] + 1u);
  m.vsp = base;
  return sub ? out : nullptr;
}

// Decodes the subscript whose length byte is at `sub` into `out`, which has
// room for 257 bytes; returns the text length.  A
// positive number of at most eight characters is copied as one word when
// `readable` says the ten bytes from `sub` may be read.
inline uint8_t decodeWithRoom(const uint8_t* sub, bool readable, uint8_t* out) {
  uint8_t len = sub[0];
  if (readable && len - 2u < 8 && sub[1] >= 0x10 && sub[1] < 32) {
    std::memcpy(out, sub + 2, 8);
    return static_cast<uint8_t>(len - 1);
  }
  return static_cast<uint8_t>(decodeSubscript(sub + 1, len, out, false));
}

// $ORDER and $NEXT: the next subscript's text, or `none`.
void orderOrNext(Machine& m, bool order) {
  uint16_t ref = 0;
  uint8_t kind = argument(m, order, &ref);
  if (m.skip) return;
  if (m.mem[ref] == 0) raise(m, kErrUnsubscripted);
  uint8_t copy[256];
  const uint8_t* sub = nextSubscript(m, ref, kind, copy);
  bool found = sub != nullptr;
  m.vsp = ref;
  if (found && static_cast<uint32_t>(ref) + 257 <= m.msp) {
    // Room for any text: decoded in place.
    bool readable = kind == kRefGlobal || sub + 10 <= m.mem + kPartitionArray;
    uint8_t n = decodeWithRoom(sub, readable, m.mem + ref);
    uint8_t* p = m.mem + ref + n;
    p[0] = n;
    p[1] = kTypeString;
    m.vsp = static_cast<uint16_t>(ref + n + 2);
  } else if (found) {
    uint8_t text[255];
    pushString(m, text, static_cast<uint8_t>(decodeSubscript(sub + 1, sub[0], text, false)));
  } else if (order) {
    pushLenType(m, 0, kTypeString);
  } else {
    pushCString(m, "-1");
  }
}

}  // namespace

void fnData(Machine& m) {
  uint16_t ref = 0;
  uint8_t kind = argument(m, false, &ref);
  if (m.skip) return;
  int r = kind == kRefGlobal ? globalData(m, resolveGlobalKey(m, ref))
                             : localData(m, ref, static_cast<uint16_t>(m.vsp - 2 - ref));
  m.vsp = ref;
  pushBinary(m, r);
}

void fnOrder(Machine& m) { orderOrNext(m, true); }

void fnNext(Machine& m) { orderOrNext(m, false); }

void fnZOrder(Machine& m) {
  uint16_t ref = 0;
  uint8_t kind = argument(m, true, &ref);
  if (m.skip) return;
  if (kind != kRefGlobal) raise(m, kErrOperand);
  if (m.mem[ref] == 0) raise(m, kErrUnsubscripted);
  uint16_t key = resolveGlobalKey(m, ref);
  uint8_t name[8];
  uint8_t nameLen = m.mem[key + 1];
  std::memcpy(name, m.mem + key + 2, nameLen);
  uint16_t next = globalNextKey(m, key);
  uint8_t text[255];
  uint8_t len = next ? formatGlobalReference(m, name, nameLen, m.mem + next + 1, m.mem[next], text) : 0;
  m.vsp = ref;
  pushString(m, text, len);
}

}  // namespace tessera
