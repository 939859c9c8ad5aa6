// The change mark of earlier versions: bytes 3-4 of block 0 said "CM" on
// the disk while a run had written some of its changed blocks and not yet
// the others.  Nothing writes it any more (the journal, globals/journal.h,
// keeps the file whole instead), but a file left with it by such a run may
// miss blocks: the interpreter opens it for reading only, `tessera-gdb
// check` reports it and repair rebuilds the file without it.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera::globals {

constexpr uint8_t kChangeMark0 = 'C';
constexpr uint8_t kChangeMark1 = 'M';

// True when the bytes of block 0 carry the mark.
inline bool hasChangeMark(const uint8_t* block0) { return block0[3] == kChangeMark0 && block0[4] == kChangeMark1; }
// Puts the mark into the bytes of block 0.
inline void putChangeMark(uint8_t* block0) {
  block0[3] = kChangeMark0;
  block0[4] = kChangeMark1;
}

}  // namespace tessera::globals
