// Reading and laying out the fields of global-file blocks, every field read
// from a block checked against the block's bounds.
#include "globals/block_format.h"
#include "base/bytes.h"

#include <bit>
#include <cstring>

namespace tessera::globals {

// Decodes a three-byte block pointer.
int readPointer(const uint8_t* p) {
  if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) return kNone;
  if (p[0] != 0) return kBadPointer;
  uint16_t b = get16(p + 1);
  if (b == 0 || b > kMaxBlock) return kBadPointer;
  return b;
}

// Encodes a block pointer; kNone gives FF FF FF.
void writePointer(uint8_t* p, uint16_t block) {
  if (block == kNone) {
    p[0] = p[1] = p[2] = 0xFF;
    return;
  }
  p[0] = 0;
  put16(p + 1, block);
}

// Counts the 1 bits of n bytes.
uint16_t countBits(const uint8_t* p, uint16_t n) {
  uint16_t total = 0;
  for (uint16_t i = 0; i < n; i++) total = static_cast<uint16_t>(total + __builtin_popcount(p[i]));
  return total;
}

// A map block 1 has no bit set for blocks above 10922.
bool looksLikeMapBlock1(const uint8_t* blk) {
  if (blk[kMapLimitByte] & 0x1F) return false;
  for (uint16_t i = kMapLimitByte + 1; i < kBlockSize; i++)
    if (blk[i] != 0) return false;
  return true;
}

// Size in bytes of a value record's tail, or 0 when the record is malformed.
static uint16_t valueRecordSize(const uint8_t* rec, uint16_t avail) {
  if (avail < 1) return 0;
  uint8_t type = rec[0];
  if (type == 4) return 5;
  if (type < 1 || type > 5 || avail < 2) return 0;
  uint8_t len = rec[1];
  if (type == 1 && len < 1) return 0;             // the fraction-digit byte is always there
  if (type == 5 && (len < 4 || len > 17)) return 0;  // header and 1..14 mantissa bytes
  return static_cast<uint16_t>(2 + len);
}

// Parses one entry, checking that every byte of it lies in the entry area.
bool parseEntry(const uint8_t* blk, uint16_t off, uint8_t kind, EntryView& e) {
  constexpr uint16_t kLimit = kTSibling - 2;  // room for the zero word
  if (off < kTEntries || off + 3 > kLimit) return false;
  uint16_t size = get16(blk + off);
  if (size < 3 || off + size > kLimit) return false;
  uint16_t end = static_cast<uint16_t>(off + size);
  uint16_t p = static_cast<uint16_t>(off + 3);
  for (uint8_t i = 0, n = blk[off + 2]; i < n; i++) {
    if (p >= end) return false;
    p = static_cast<uint16_t>(p + 1 + blk[p]);
    if (p > end) return false;
  }
  if (p - off > kMaxKeyPart) return false;
  uint16_t tail = static_cast<uint16_t>(end - p);
  if (kind == kKindData) {
    if (tail == 0 || valueRecordSize(blk + p, tail) != tail) return false;
  } else {
    if (tail != 3) return false;
    int child = readPointer(blk + p);
    if (child == kBadPointer || child == kNone) return false;
  }
  e.off = off;
  e.size = size;
  e.keyLen = static_cast<uint16_t>(p - off - 2);
  e.tailLen = tail;
  return true;
}

// Checks every field of a tree block against its entries.
const char* treeBlockFault(const uint8_t* blk) {
  uint8_t kind = blk[kTKind];
  if (kind != kKindData && kind != kKindIndex) return "kind is neither data nor index";
  if (blk[kTNameLen] < 1 || blk[kTNameLen] > kMaxName) return "bad name length";
  if (readPointer(blk + kTParent) == kBadPointer) return "bad parent pointer";
  if (readPointer(blk + kTSibling) == kBadPointer) return "bad right-sibling pointer";
  uint8_t count = blk[kTCount];
  uint16_t off = kTEntries;
  uint16_t midOff = 0;
  for (uint8_t i = 0; i < count; i++) {
    if (i == count / 2) midOff = static_cast<uint16_t>(off - kTEntries);
    EntryView e;
    if (!parseEntry(blk, off, kind, e)) return "malformed entry";
    off = static_cast<uint16_t>(off + e.size);
  }
  if (get16(blk + off) != 0) return "entries not ended by the zero word";
  uint16_t used = static_cast<uint16_t>(off - kTEntries);
  if (get16(blk + kTFree) != kTCapacity - used) return "free bytes do not match the entries";
  if (blk[kTMidIdx] != count / 2) return "wrong middle-entry index";
  if (get16(blk + kTMidOff) != midOff) return "wrong middle-entry offset";
  return nullptr;
}

// Checks the count, the entries and the end byte of a directory block.
const char* dirBlockFault(const uint8_t* blk) {
  uint8_t count = blk[kDirCount];
  if (count > kDirMaxEntries) return "more than 63 directory entries";
  for (uint8_t i = 0; i < count; i++) {
    const uint8_t* e = blk + kDirEntries + i * kDirEntrySize;
    if (e[kDeNameLen] < 1 || e[kDeNameLen] > kMaxName) return "bad name length in directory entry";
    if (readPointer(e + kDeRoot) == kBadPointer) return "bad root pointer in directory entry";
  }
  if (blk[kDirEntries + count * kDirEntrySize] != 0) return "directory entries not ended by 0";
  if (readPointer(blk + kDirNext) == kBadPointer) return "bad next-directory pointer";
  return nullptr;
}

// Walks the entries of a sound block to entry `index`.
uint16_t entryOffset(const uint8_t* blk, uint16_t index) {
  uint16_t off = kTEntries;
  for (uint16_t i = 0; i < index; i++) off = static_cast<uint16_t>(off + get16(blk + off));
  return off;
}

// Sum of the sizes of the first n entries.
uint16_t entriesBytes(const uint8_t* blk, uint16_t n) {
  return static_cast<uint16_t>(entryOffset(blk, n) - kTEntries);
}

// Zero word, count, free bytes and middle entry for the first `count` entries.
void finishBlock(uint8_t* blk, uint8_t count) { finishBlockAt(blk, count, entryOffset(blk, count)); }

void finishBlockAt(uint8_t* blk, uint8_t count, uint16_t end) {
  put16(blk + end, 0);
  blk[kTCount] = count;
  put16(blk + kTFree, static_cast<uint16_t>(kTCapacity - (end - kTEntries)));
  blk[kTMidIdx] = static_cast<uint8_t>(count / 2);
  put16(blk + kTMidOff, entriesBytes(blk, count / 2));
}

// An empty tree block with the given name, kind and flags.
void initTreeBlock(uint8_t* blk, const uint8_t* name, uint8_t nameLen, uint8_t kind, uint8_t flags) {
  std::memset(blk, 0, kBlockSize);
  blk[kTNameLen] = nameLen;
  std::memcpy(blk + kTName, name, nameLen);
  blk[kTKind] = kind;
  blk[kTFlags] = flags;
  writePointer(blk + kTParent, kNone);
  writePointer(blk + kTSibling, kNone);
  finishBlock(blk, 0);
}

bool validGlobalName(const uint8_t* n, uint8_t len) {
  if (len < 1 || len > kMaxName) return false;
  for (uint8_t i = 0; i < len; i++) {
    uint8_t c = n[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!(alpha || (i == 0 ? c == '%' : (c >= '0' && c <= '9')))) return false;
  }
  return true;
}

namespace {
// Four bytes as one number, the first byte most significant.
inline uint32_t bigEndian32(const uint8_t* p) { return loadBig32(p); }
}  // namespace

// Subscript-by-subscript comparison; a proper prefix and a shorter key first.
// Subscripts are short: they are compared four bytes and then one byte at a
// time, never reading past the shorter of the two.
int compareKeys(const uint8_t* a, const uint8_t* b) {
  uint8_t ca = a[0], cb = b[0];
  const uint8_t* pa = a + 1;
  const uint8_t* pb = b + 1;
  for (uint8_t i = 0, n = ca < cb ? ca : cb; i < n; i++) {
    uint8_t la = *pa, lb = *pb;
    int j = 1, common = la < lb ? la : lb;
    for (; j + 3 <= common; j += 4) {
      uint32_t x = bigEndian32(pa + j), y = bigEndian32(pb + j);
      if (x != y) return x < y ? -1 : 1;
    }
    for (; j <= common; j++) {
      if (pa[j] != pb[j]) return pa[j] < pb[j] ? -1 : 1;
    }
    if (la != lb) return la < lb ? -1 : 1;
    pa += 1 + la;
    pb += 1 + lb;
  }
  return ca == cb ? 0 : (ca < cb ? -1 : 1);
}

// Count byte plus every length-prefixed subscript.
uint16_t keyLength(const uint8_t* k) {
  uint16_t len = 1;
  for (uint8_t i = 0; i < k[0]; i++) len = static_cast<uint16_t>(len + 1 + k[len]);
  return len;
}

// The leading subscripts of k equal all subscripts of prefix.
bool keyHasPrefix(const uint8_t* k, const uint8_t* prefix) {
  if (k[0] < prefix[0]) return false;
  const uint8_t* pk = k + 1;
  const uint8_t* pp = prefix + 1;
  for (uint8_t i = 0; i < prefix[0]; i++) {
    if (*pk != *pp || std::memcmp(pk + 1, pp + 1, *pp) != 0) return false;
    pk += 1 + *pk;
    pp += 1 + *pp;
  }
  return true;
}

namespace {
bool validSubscript(const uint8_t* s, uint8_t len) {
  if (len == 0) return false;
  if (s[0] >= 0x20) {
    for (uint8_t i = 0; i < len; i++)
      if (s[i] < 0x20) return false;
    return true;
  }
  if (s[0] < 0x02 || s[0] > 0x1C || len < 2) return false;
  for (uint8_t i = 1; i < len; i++)
    if (!((s[i] >= '0' && s[i] <= ':') || s[i] == '.')) return false;
  return true;
}
}  // namespace

bool validStoredKey(const uint8_t* key) {
  const uint8_t* p = key + 1;
  for (uint8_t i = 0; i < key[0]; i++) {
    if (!validSubscript(p + 1, *p)) return false;
    p += 1 + *p;
  }
  return true;
}

}  // namespace tessera::globals
