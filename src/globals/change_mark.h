// The change mark: bytes 3-4 of block 0 say "CM" on the disk while the
// file holds some changed blocks of a run and misses others: from the
// first changed block written before the close (an evicted buffer) until
// the close has written every changed block.  A file found with the mark
// was left by a run that ended without writing its changes back (killed,
// or its disk failed): blocks changed since it was opened may be missing
// or old, and `tessera-gdb check` says so.  A run whose changes all stay
// cached until the close writes nothing more than before.
//
// The mark is written straight to the file (record 0, then a sync) before
// the first evicted block reaches it, and block 0 is always written with
// the mark while it is set.  It is best effort: a disk that cannot take it
// fails the changed blocks too.  A mark found at open is left in place for
// check and repair to see.
#pragma once

#include <cstdint>

#include "core/partition.h"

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

// Before a changed block is written ahead of the close: the mark goes to
// the disk (once).
void markChanging(Machine& m);
// After the last changed block was written: the mark set by this run is
// taken off the disk.
void clearChangeMark(Machine& m);

}  // namespace tessera::globals
