// $DATA and $ORDER over the local tree, for the callers outside
// variables/data_order.cpp that build a key of their own, and the nodes of
// one whole-number subscript found where their array's hint shows them,
// without a key.  Keys are laid out as in a variable reference
// (variables/reference.h).
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/partition.h"
#include "values/value_stack.h"
#include "variables/key_match.h"
#include "variables/symbols.h"

namespace tessera {

// $DATA (0, 1, 10 or 11) of the local node whose key at `ref` takes keyLen
// bytes.
int localData(Machine& m, uint16_t ref, uint16_t keyLen);

// The next subscript of a local at the level of the last subscript of the
// key at `key` (keyLen bytes, at least one subscript), with its length byte,
// read in the node's entry; null when there is none.  The key's hint
// (symHint) is left where the search leaves it.
const uint8_t* nextLocalSubscript(Machine& m, uint16_t key, uint16_t keyLen);

// A walk over an array by $ORDER leaves the hint of its nodes of one
// subscript at the node it reached, where the reads and $DATA of that node
// that follow look first.  For a subscript held as a local's text (as
// $ORDER stores it) the node is held against the hint in the node's own
// key, the subscript's digits compared with the record's text, so that no
// key is built and nothing is searched.

// A node of one subscript under the array `name` (a short-name word of n
// characters, subscript count 0) whose slot the array's hint shows.
struct RememberedNode {
  uint16_t slot;  // 0: the hint does not show it (it may be elsewhere)
  uint16_t key;   // the node's key (its subscript count byte)
  uint16_t keyLen;
};

// True when the encoded subscript at `sub` (its length byte first, ten
// bytes readable) is the positive whole number whose canonical text is the
// text of the stored record `rec`: a string or an integer text of 1 to 8
// characters, its bytes the subscript's digits.  (A positive number's
// exponent byte is 16 plus its integer digits, so an exponent of 16 plus
// the text's length with as many digits is a whole number, and digits in
// a subscript never start with 0.)
inline bool subscriptIsText(const uint8_t* sub, const uint8_t* rec) {
  uint8_t len = rec[1];
  if ((rec[0] != kTypeString && rec[0] != kTypeIntText) || len - 1u >= 8) return false;
  uint64_t digits = ~0ULL >> (8 * (8 - len));
  // A stored record's ten bytes lie in the array.
  return load16(sub) == ((16 + len) << 8 | (len + 1)) && ((load64(sub + 2) ^ load64(rec + 2)) & digits) == 0;
}

// The node name(x), x the positive whole number whose canonical text (1 to
// 8 digits) is the text of the stored record `rec` (a string, or an integer
// text), when the hint shows it; slot 0 when it does not or the record holds
// no such text.
inline RememberedNode rememberedNode(Machine& m, uint64_t name, uint8_t n, const uint8_t* rec) {
  // Another kind of record (a binary integer, as a FOR leaves it) first.
  if (rec[0] != kTypeString && rec[0] != kTypeIntText) return {0, 0, 0};
  uint16_t slot = treeHintOf(m, 1, n, static_cast<uint8_t>(name >> 16), static_cast<uint8_t>(name >> (8 * (1 + n))));
  if (!inIndex(m, slot)) return {0, 0, 0};
  uint16_t ek = symKey(m, slot);
  if (ek >= 0xFF00) return {0, 0, 0};
  const uint8_t* k = m.mem + ek;
  // The count and name (mark and global bits aside), then the subscript.
  if ((load64(k) & nameWordMask(n)) != (name | 1) || !subscriptIsText(k + 2 + n, rec)) return {0, 0, 0};
  return {slot, ek, static_cast<uint16_t>(4 + n + rec[1])};
}

// $DATA of a node found by rememberedNode: 11 when the node after it is one of
// its descendants (a descendant of a node of one subscript has more, and
// comes right after it), else 1.
inline int rememberedNodeData(const Machine& m, const RememberedNode& h) {
  uint16_t next = static_cast<uint16_t>(h.slot + 2);
  if (next >= m.routineEndTag) return 1;
  uint16_t ek = symKey(m, next);
  if ((m.mem[ek] & ~kMarkBit) < 2) return 1;
  uint16_t body = static_cast<uint16_t>(h.keyLen - 1);
  return sharedBody(m, h.key, ek, body) == body ? 11 : 1;
}

// The next subscript after that of a node found by rememberedNode, with its
// length byte, when the node after it is its sibling (a node of one
// subscript under the same name), which then becomes the array's hint as
// nextLocalSubscript leaves it; null when it is not (the end of the array,
// or descendants in between: the caller searches).
inline const uint8_t* rememberedNextSibling(Machine& m, const RememberedNode& h, uint64_t name, uint8_t n) {
  uint16_t next = static_cast<uint16_t>(h.slot + 2);
  if (next >= m.routineEndTag) return nullptr;
  uint16_t ek = symKey(m, next);
  if (ek >= 0xFF00 || (load64(m.mem + ek) & nameWordMask(n)) != (name | 1)) return nullptr;
  treeHintOf(m, 1, n, static_cast<uint8_t>(name >> 16), static_cast<uint8_t>(name >> (8 * (1 + n)))) = next;
  return m.mem + ek + 2 + n;
}

}  // namespace tessera
