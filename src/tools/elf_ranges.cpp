// Finding the loaded sections of an ELF file (see elf_ranges.h).
//
// ELF header fields used (offsets for ELF32 / ELF64, little-endian):
//   e_ident  0  "\x7f" "ELF", class (1 = 32-bit, 2 = 64-bit), data (1 = LE)
//   e_shoff     32 / 40   file offset of the section header table
//   e_shentsize 46 / 58   size of one section header
//   e_shnum     48 / 60   number of section headers
// Section header fields: sh_type 4 / 4, sh_flags 8 / 8, sh_offset 16 / 24,
// sh_size 20 / 32.
#include "tools/elf_ranges.h"

namespace tessera::tools {

namespace {

constexpr uint64_t kShfAlloc = 2;
constexpr uint32_t kShtNobits = 8;

// Reads an n-byte little-endian number at `at`; false when out of bounds.
bool readLe(const std::vector<uint8_t>& f, uint64_t at, int n, uint64_t& out) {
  if (at > f.size() || f.size() - at < static_cast<uint64_t>(n)) return false;
  out = 0;
  for (int i = n - 1; i >= 0; --i) out = out << 8 | f[at + static_cast<uint64_t>(i)];
  return true;
}

}  // namespace

// The file ranges of the loaded sections, or none for a file that is not ELF.
std::vector<std::pair<size_t, size_t>> loadedRanges(const std::vector<uint8_t>& f) {
  std::vector<std::pair<size_t, size_t>> ranges;
  if (f.size() < 64 || f[0] != 0x7F || f[1] != 'E' || f[2] != 'L' || f[3] != 'F' || f[5] != 1)
    return ranges;
  bool is64 = f[4] == 2;
  if (!is64 && f[4] != 1) return ranges;
  uint64_t shoff = 0, entsize = 0, count = 0;
  if (!readLe(f, is64 ? 40 : 32, is64 ? 8 : 4, shoff) ||
      !readLe(f, is64 ? 58 : 46, 2, entsize) || !readLe(f, is64 ? 60 : 48, 2, count))
    return ranges;
  int word = is64 ? 8 : 4;
  uint64_t extent = shoff + count * entsize;  // the end of what the file describes
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t sh = shoff + i * entsize, type = 0, flags = 0, offset = 0, size = 0;
    if (!readLe(f, sh + 4, 4, type) || !readLe(f, sh + 8, word, flags) ||
        !readLe(f, sh + (is64 ? 24 : 16), word, offset) ||
        !readLe(f, sh + (is64 ? 32 : 20), word, size))
      return {};
    if (type == kShtNobits || size == 0) continue;
    if (offset > f.size() || f.size() - offset < size) return {};
    if (offset + size > extent) extent = offset + size;
    if (flags & kShfAlloc) ranges.emplace_back(static_cast<size_t>(offset), static_cast<size_t>(offset + size));
  }
  // Bytes past the end of the ELF file are another file appended to it:
  // they are searched whole.
  if (!ranges.empty() && extent < f.size()) ranges.emplace_back(static_cast<size_t>(extent), f.size());
  return ranges;
}

}  // namespace tessera::tools
