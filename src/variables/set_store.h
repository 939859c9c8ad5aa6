// The store that ends a SET argument with one plain local target, shared by
// SET and the decoded engine.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/assert.h"
#include "base/partition.h"
#include "variables/symbols.h"

namespace tessera {

// The rest of a SET command whose word and first arguments have been run
// (by the decoded engine): from the argument at the text pointer on.
void setRemainingArguments(Machine& m);

// The store of one target whose key lies at `list`, the general way.
[[gnu::noinline]] void storeOneTarget(Machine& m, uint16_t list);

// Stores the value on top of the value stack into the plain local whose key
// (subscript count 0, name length, at most 6 name characters) lies at `list`
// right below it, then cuts the stack back to `list`.  The key's first 8
// bytes must lie inside the partition array.
inline void storeShortTarget(Machine& m, uint16_t list) {
  // The key below the value is as it was written: its first 8 bytes,
  // those past the name masked off, are the name's word.
  TESSERA_ASSERT(list <= kPartitionArray - 8);
  const uint8_t* key = m.mem + list;
  uint64_t word;
  std::memcpy(&word, key, 8);
  unsigned len = key[1];
  if (!symStoreRemembered(m, word & nameWordMask(len), len)) storeOneTarget(m, list);
  m.vsp = list;
}

}  // namespace tessera
