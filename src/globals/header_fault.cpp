// Whether a file can be opened as a global file: block 0 read and tested
// as the interpreter tests it on open (global_file.cpp), the reason in words.
#include <array>
#include <string>

#include "globals/block_format.h"
#include "globals/checker.h"

namespace tessera::globals {

std::string headerFault(BlockSource& src) {
  std::array<uint8_t, kBlockSize> b0{}, b1{};
  if (!src.read(0, b0.data())) return "block 0 cannot be read (the file holds less than one 768-byte block)";
  if (readPointer(b0.data() + kHdrFirstDir) == kBadPointer) return "block 0: its first-directory pointer is not a block";
  uint16_t count = get16(b0.data() + kHdrFreeCount);
  if (count > kMaxBlock) return "block 0: its free block count " + std::to_string(count) + " is above " + std::to_string(kMaxBlock);
  if (b0[kMapStart] & 0x80) return "block 0: its map marks block 0 itself free";
  uint16_t bits = countBits(b0.data() + kMapStart, kBlockSize - kMapStart);
  if (count == bits) return "";
  std::string mismatch =
      "block 0: its free block count " + std::to_string(count) + " does not match its map";
  if (count < bits || (b0[kMapStart] & 0x40) != 0) return mismatch + " (" + std::to_string(bits) + " free)";
  if (!src.read(1, b1.data()) || !looksLikeMapBlock1(b1.data())) return mismatch + " and block 1 is no map block";
  uint32_t all = bits + countBits(b1.data(), kBlockSize);
  if (all != count) return mismatch + " (" + std::to_string(all) + " free)";
  return "";
}

}  // namespace tessera::globals
