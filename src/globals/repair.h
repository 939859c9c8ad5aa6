// Repairing a global file: every node that can still be read from a
// damaged or interrupted file is gathered (salvage) and stored afresh, in
// collation order, into a new empty file of the same size by the
// interpreter's own store (rebuild), so that the result has sound trees, a
// new map and a new directory.
//
// What is read:
//   - the directory chain from block 0, entry by entry, as far as it holds;
//   - each global's tree from its root, through the child pointers of the
//     index blocks and the right-sibling pointers of every level, so that a
//     block cut off from its parent by an interrupted split is still found;
//     only tree blocks carrying the global's name are taken, each once;
//   - in a damaged block, the entries before the first that cannot be
//     parsed.
// Data blocks that no tree reaches are counted and reported; they are taken
// only when asked (`orphans`: those the map marks in use; `freeBlocks`: also
// those it marks free, which may hold nodes that were killed).  A key found
// twice keeps the value first met: trees before unreachable blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::globals {

struct RepairOptions {
  bool orphans = false;     // take unreachable data blocks marked in use
  bool freeBlocks = false;  // take unreachable data blocks marked free too
};

struct RepairReport {
  std::vector<std::string> lost;   // what could not be kept, one line each
  std::vector<std::string> notes;  // what else was found or done
  uint32_t nodes = 0;              // nodes stored into the new file
  uint32_t globals = 0;            // globals in the new file
  uint16_t capacity = 0;           // free blocks the new file was made with
  bool ok = false;                 // the new file was built and checked sound
};

// The bytes of a sound global file holding every node of `damaged` that
// could be read; report.ok is false (and the result empty) when no sound
// file could be built.
std::vector<uint8_t> repairGlobalFile(const std::vector<uint8_t>& damaged, const RepairOptions& options,
                                      RepairReport& report);

}  // namespace tessera::globals
