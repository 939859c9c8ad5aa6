// The global directory: an unsorted chain of directory blocks from block 0
// mapping each global's name to the root of its tree.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera::globals {

// A global being worked on: its name, where its directory entry is, and the
// root of its tree.
struct Global {
  uint8_t nameLen = 0;
  uint8_t name[8] = {0};
  uint16_t dirBlock = 0;  // 0 (kNone) when the global does not exist
  uint8_t dirIndex = 0;
  uint16_t root = 0;      // 0 (kNone) when it has no tree
};

// Opens the file and looks the global up by name; fills its entry and root.
bool findGlobal(Machine& m, Global& g);
// Appends a directory entry with root none for a global not yet present.
void addGlobal(Machine& m, Global& g);
// Removes the global's entry; a directory block left empty is unlinked and
// freed, and the global file is then closed (every dirty block written).
void removeGlobal(Machine& m, Global& g);
// Writes a new root pointer into the global's directory entry.
void setRoot(Machine& m, Global& g, uint16_t root);

}  // namespace tessera::globals
