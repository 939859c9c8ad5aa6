// The parts of an ELF executable that are loaded into memory.  Debug
// information repeats every named constant, the config block marker among
// them, so the marker is searched for only in these parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessera::tools {

// File ranges [first, second) of the sections that hold loaded data (ELF
// sections flagged "alloc" that occupy file space), for a little-endian
// ELF32 or ELF64 file, and the bytes past the end of every section and of
// the section table (another file appended to it, searched whole).  Empty when `file` is not such a file or its section
// table cannot be read: then the whole file is searched.
std::vector<std::pair<size_t, size_t>> loadedRanges(const std::vector<uint8_t>& file);

}  // namespace tessera::tools
