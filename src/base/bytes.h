// Byte primitives: 16-, 32- and 64-bit loads and stores at any byte address
// of the partition, a block image or a buffer, low byte first as every
// structure of the system stores its numbers.  The system is built for
// little-endian hosts only, so a load is one unaligned move.  The caller
// has checked that the bytes lie inside the array it reads.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessera {

static_assert(std::endian::native == std::endian::little,
              "the partition's words are read and written as native little-endian words");

inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Four bytes read most significant first (keys collate bytewise).
inline uint32_t loadBig32(const uint8_t* p) { return __builtin_bswap32(load32(p)); }

}  // namespace tessera
