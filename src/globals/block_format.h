// GLOBALS.DAT, byte by byte.
//
// The global file is an array of 768-byte blocks.  Block b occupies file
// bytes b*768 .. b*768+767, that is the six 128-byte records 6b .. 6b+5.
// Block numbers are 16-bit and stop at 10922 (6 * 10922 + 5 must be a
// 16-bit record number).  Every 16-bit number in the file is stored low byte
// first.
//
// Block pointer (3 bytes):
//   0     00
//   1-2   block number, low byte first; a pointer in a block never names
//         block 0 (the header)
//   FF FF FF means "none".
//
// Block 0: header and first map block
//   0-2     block pointer to the first directory block (none: no global)
//   3-4     reserved, 0 0 (an earlier version put its change mark "CM"
//           here, globals/change_mark.h)
//   5-6     free block count: the number of 1 bits in the map
//   7-767   map bits for blocks 0..6087
//
// Block map: one bit per block, 1 = free, 0 = in use or not available.  The
// bits run through the map bytes most significant bit first, starting with
// byte 7 of block 0: the bit of block b is bit 7 - (b mod 8) of map byte
// (b + 56) div 8, counting map bytes from the start of block 0; map byte i
// lies in block i div 768 at position i mod 768.  When a file has more
// blocks than block 0 maps, block 1 is a second map block whose 768 bytes
// are all map bits (blocks 6088..12231; bits of blocks above 10922 are 0).
// Map blocks, directory blocks and tree blocks all have bit 0.  A map block
// 1 is recognised by the zero bits of the blocks beyond 10922 (bytes 605..767
// and the low five bits of byte 604): no directory or tree block can look
// like that, because its bytes 765..767 hold FF FF FF or a pointer to a
// block other than 0.
//
// Directory block: maps names to roots; a chain from block 0 bytes 0-2
//   0        number of entries, 0..63
//   1..      entries of 12 bytes, unsorted; after the last one a byte 0
//   765-767  block pointer to the next directory block (none for the last)
// Directory entry (12 bytes)
//   0        name length 1..8 (a 0 here ends the list)
//   1-8      name; bytes after the name undefined (written as 0)
//   9-11     block pointer to the root of the global's tree; none while the
//            global has no node
//
// Tree block (index block or data block), one B-tree per global
//   0-1      free bytes: 745 minus the sizes of all entries (the zero word
//            that ends the entries counts as free)
//   2        name length of the global
//   3-10     name of the global; bytes after the name undefined (written 0)
//   11       number of entries
//   12-13    offset of the middle entry, counted from byte 20
//   14       index of the middle entry: number of entries div 2
//   15       kind: 1 data block, 0 index block
//   16       flags: bit 0 = rightmost block of its level (set on every new
//            root and passed to the right half of a split; never given to a
//            block that becomes last because its right neighbour went);
//            other bits 0
//   17-19    block pointer to the parent index block; none for the root
//   20..     entries in ascending key order, then the zero word (16-bit 0)
//   765-767  block pointer to the right sibling on the same level; none for
//            the last block of the level
//   Bytes between the zero word and byte 765 are undefined.
//
// Entry (in a tree block)
//   0-1      size of the whole entry, this field included
//   2        subscript count, 0..255
//   3..      per subscript: its length L (1 byte), then L bytes of the
//            encoded subscript
//   then, in a data block: the stored value record: the type byte, then
//            for type 4 the four bytes of the binary integer, for the other
//            types a length byte and that many data bytes
//   or, in an index block: a block pointer to the child one level down.
// The key of an entry is its subscript count and subscripts; the key part
// (size field, count and subscripts) is at most 100 bytes, so a data entry
// takes at most 357 bytes and an index entry at most 103.  Keys collate
// subscript by subscript as unsigned byte strings (a proper prefix first);
// a key that is a leading part of another sorts first, so a node sorts just
// before its descendants and the node without subscripts sorts first.
//
// Tree shape: every data block is on the bottom level; each level is chained
// left to right through the right-sibling pointers in key order; in an index
// block entry i's key is a lower bound of the keys in child i and every key
// in child i is below the key of entry i + 1 (keys below entry 0 belong to
// child 0); every block but the root names its parent.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"

namespace tessera::globals {

constexpr uint16_t kBlockSize = 768;
constexpr uint16_t kRecordSize = 128;
constexpr uint16_t kRecordsPerBlock = 6;
constexpr uint16_t kMaxBlock = 10922;      // highest block number
constexpr uint16_t kNone = 0;              // "no block" in memory (block 0 is never pointed to)

// Block 0.
constexpr uint16_t kHdrFirstDir = 0;
constexpr uint16_t kHdrReserved = 3;
constexpr uint16_t kHdrFreeCount = 5;
constexpr uint16_t kMapStart = 7;          // first map byte of block 0
constexpr uint16_t kBlock0Maps = 6088;     // blocks 0..6087 are mapped by block 0
constexpr uint16_t kMapLimitByte = 604;    // in map block 1: bits of blocks > 10922 from here

// Directory block.
constexpr uint16_t kDirCount = 0;
constexpr uint16_t kDirEntries = 1;
constexpr uint16_t kDirEntrySize = 12;
constexpr uint8_t kDirMaxEntries = 63;
constexpr uint16_t kDirNext = 765;
constexpr uint16_t kDeNameLen = 0;
constexpr uint16_t kDeName = 1;
constexpr uint16_t kDeRoot = 9;

// Tree block.
constexpr uint16_t kTFree = 0;
constexpr uint16_t kTNameLen = 2;
constexpr uint16_t kTName = 3;
constexpr uint16_t kTCount = 11;
constexpr uint16_t kTMidOff = 12;
constexpr uint16_t kTMidIdx = 14;
constexpr uint16_t kTKind = 15;
constexpr uint16_t kTFlags = 16;
constexpr uint16_t kTParent = 17;
constexpr uint16_t kTEntries = 20;
constexpr uint16_t kTSibling = 765;
constexpr uint16_t kTCapacity = 745;       // 768 - 20 - 3
constexpr uint8_t kKindIndex = 0;
constexpr uint8_t kKindData = 1;
constexpr uint8_t kFlagRightmost = 1;

// Entries and keys.
constexpr uint16_t kMaxKeyPart = 100;      // size field + count + subscripts
constexpr uint16_t kMaxSubsBytes = kMaxKeyPart - 3;
constexpr uint16_t kMaxDataEntry = kMaxKeyPart + 257;
constexpr uint16_t kMaxIndexEntry = kMaxKeyPart + 3;
constexpr uint16_t kMaxName = 8;

// A B-tree of the file is never deeper than this (a full root holds at
// least seven index entries, and the file has at most 10922 blocks).
constexpr int kMaxDepth = 24;

// --- 16-bit fields and block pointers ---------------------------------------

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Result of reading a block pointer: the block number, kNone for FF FF FF,
// or kBadPointer for anything else (a zero block, a number above 10922, a
// first byte other than 0).
constexpr int kBadPointer = -1;
int readPointer(const uint8_t* p);
void writePointer(uint8_t* p, uint16_t block);  // kNone writes FF FF FF

// --- block map ---------------------------------------------------------------

// Map byte index (counted from the start of block 0) and bit mask of block b.
inline uint32_t mapByteOf(uint16_t b) { return (static_cast<uint32_t>(b) + 56) / 8; }
inline uint8_t mapMaskOf(uint16_t b) { return static_cast<uint8_t>(0x80 >> (b % 8)); }
// Number of 1 bits in n bytes.
uint16_t countBits(const uint8_t* p, uint16_t n);
// True when block bytes have the shape of map block 1 (no bit beyond 10922).
bool looksLikeMapBlock1(const uint8_t* blk);

// --- tree blocks --------------------------------------------------------------

// A parsed entry; every offset lies inside the block.
struct EntryView {
  uint16_t off;      // offset of the entry in the block
  uint16_t size;     // whole entry
  uint16_t keyLen;   // count byte + subscripts
  uint16_t tailLen;  // value record (data) or 3 (index)
};

// Parses the entry at `off` of a block of the given kind.  Returns false
// when it does not fit before the zero word's last possible place, its size
// is wrong for its subscripts and value, or its key part exceeds 100 bytes.
bool parseEntry(const uint8_t* blk, uint16_t off, uint8_t kind, EntryView& e);

// Checks that a block is a sound tree block: kind, pointer fields, every
// entry parseable, the zero word after the last, free bytes, count and
// middle-entry fields matching the entries.  Returns nullptr when sound, else
// a short description of the first fault.
const char* treeBlockFault(const uint8_t* blk);
// The same for a directory block.
const char* dirBlockFault(const uint8_t* blk);

inline uint8_t tCount(const uint8_t* blk) { return blk[kTCount]; }
inline uint8_t tKind(const uint8_t* blk) { return blk[kTKind]; }
inline uint16_t tFree(const uint8_t* blk) { return get16(blk + kTFree); }
inline bool tRightmost(const uint8_t* blk) { return (blk[kTFlags] & kFlagRightmost) != 0; }
inline uint16_t tParent(const uint8_t* blk) { return static_cast<uint16_t>(readPointer(blk + kTParent)); }
inline uint16_t tSibling(const uint8_t* blk) { return static_cast<uint16_t>(readPointer(blk + kTSibling)); }
inline uint16_t entrySize(const uint8_t* blk, uint16_t off) { return get16(blk + off); }
// The child named by the index entry at `off` (the last three bytes).
inline uint16_t entryChild(const uint8_t* blk, uint16_t off) {
  return static_cast<uint16_t>(readPointer(blk + off + get16(blk + off) - 3));
}

// Offset of entry `index` of a sound block (the zero word for index = count).
uint16_t entryOffset(const uint8_t* blk, uint16_t index);
// Total size of the first `n` entries of a sound block.
uint16_t entriesBytes(const uint8_t* blk, uint16_t n);
// After the entries have been laid out from byte 20: writes the zero word
// behind the first `count` entries and recomputes count, free bytes and the
// middle entry.
void finishBlock(uint8_t* blk, uint8_t count);
// The same when the end of the first `count` entries is known to be `end`.
void finishBlockAt(uint8_t* blk, uint8_t count, uint16_t end);
// Initialises an empty tree block (no entries, no parent, no sibling).
void initTreeBlock(uint8_t* blk, const uint8_t* name, uint8_t nameLen, uint8_t kind, uint8_t flags);

// True when a name could be spelled after "^": "%" or a letter, then
// letters and digits, 1..8 of them.
bool validGlobalName(const uint8_t* name, uint8_t len);

// Masks of the first n bytes of eight, for every length byte n: the high
// bytes of a number read most significant first (lead), the low bytes of
// one read as stored (first).
struct ByteMasks {
  uint64_t lead[256];
  uint64_t first[256];
  constexpr ByteMasks() : lead(), first() {
    for (int n = 0; n < 256; n++) {
      lead[n] = n >= 8 ? ~0ull : ~(~0ull >> (8 * n));
      first[n] = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
    }
  }
};
inline constexpr ByteMasks kByteMasks{};

// True when the first n bytes (1 to 8) of two names are the same; eight
// bytes of each are read (a name field, in a block or a Global, has them).
inline bool sameName(const uint8_t* a, const uint8_t* b, uint8_t n) {
  return ((load64(a) ^ load64(b)) & kByteMasks.first[n]) == 0;
}

// --- keys ---------------------------------------------------------------------

// Compares two keys (count byte, then length-prefixed subscripts): <0, 0, >0.
int compareKeys(const uint8_t* a, const uint8_t* b);

// The first eight bytes of a subscript (its length byte at s) as one
// number, the first byte most significant, with zeros past the subscript's
// end: two subscripts whose numbers differ collate as the numbers do (at
// the first byte that differs, either both are the subscripts' bytes, or
// one has ended: a proper prefix, which collates first).  Eight bytes after
// the length byte must be readable: in a sound block they are when the
// subscript is not empty (at least the entry's value, two bytes, and the
// zero word follow it, and the zero word ends two bytes before the sibling
// pointer), in a block buffer of the partition they are in any case (the
// partition has slack past its top), and so they are in a key buffer of
// kKeyRoom bytes.
inline uint64_t subscriptLead(const uint8_t* s) { return __builtin_bswap64(load64(s + 1)) & kByteMasks.lead[s[0]]; }
// subscriptLead of a key's first subscript (the key has one).
inline uint64_t keyLead(const uint8_t* k) { return subscriptLead(k + 1); }
// subscriptLead for a subscript of which nothing past its end may be read.
inline uint64_t readLead(const uint8_t* s) {
  uint64_t v = 0;
  for (uint8_t i = 0, n = s[0] < 8 ? s[0] : 8; i < n; i++) v |= static_cast<uint64_t>(s[1 + i]) << (56 - 8 * i);
  return v;
}
// A key searched for (it may lie anywhere) with the leads of its first two
// subscripts: most comparisons in a block end at them.
struct SearchKey {
  const uint8_t* key;
  uint64_t lead = 0;   // of the first subscript
  uint64_t lead2 = 0;  // of the second, when `two`
  uint8_t len1 = 0;    // the first subscript's length
  uint8_t len2 = 0;    // the second's, when `two`
  bool noLead;         // no subscript
  bool two = false;    // two subscripts or more, the first of at most 8 bytes
  explicit SearchKey(const uint8_t* k) : key(k), noLead(k[0] == 0) {
    if (noLead) return;
    len1 = k[1];
    lead = readLead(k + 1);
    if (k[0] >= 2 && len1 <= 8) {
      two = true;
      len2 = k[2 + len1];
      lead2 = readLead(k + 2 + len1);
    }
  }
  // The same for a key in a key buffer of kKeyRoom bytes (btree.h): its
  // leads are read eight bytes at a time.
  struct InKeyBuffer {};
  SearchKey(const uint8_t* k, InKeyBuffer) : key(k), noLead(k[0] == 0) {
    if (noLead) return;
    len1 = k[1];
    lead = subscriptLead(k + 1);
    if (k[0] >= 2 && len1 <= 8) {
      two = true;
      len2 = k[2 + len1];
      lead2 = subscriptLead(k + 2 + len1);
    }
  }
};
// compareKeys(s.key, other) for another key that eight bytes past the
// start of its first two subscripts may be read of (a key of a sound
// block, or in a key buffer).  Of two subscripts of at most 8 bytes with
// the same lead, the shorter is a prefix of the longer (the lead's zeros
// past its end are the other's bytes), or they are the same.
// compareLead once the first leads were found equal (other has a subscript).
inline int compareSameLead(const SearchKey& s, const uint8_t* other) {
  uint8_t len = other[1];
  if (len == s.len1 && len <= 8) {
    // The same first subscript: a key without a second one first.
    if (!s.two) return other[0] == 1 ? 0 : -1;
    if (other[0] == 1) return 1;
    const uint8_t* second = other + 2 + len;
    uint8_t len2 = second[0];
    if (len2 != 0) {
      uint64_t o2 = subscriptLead(second);
      if (o2 != s.lead2) return s.lead2 < o2 ? -1 : 1;
      if (len2 <= 8 && s.len2 <= 8) {
        if (len2 != s.len2) return s.len2 < len2 ? -1 : 1;
        // The same first two subscripts.
        uint8_t ck = s.key[0], co = other[0];
        if (ck == 2 || co == 2) return ck == co ? 0 : (ck < co ? -1 : 1);
      }
    }
  } else if (len <= 8 && s.len1 <= 8) {
    return s.len1 < len ? -1 : 1;
  }
  return compareKeys(s.key, other);
}
[[gnu::always_inline]] inline int compareLead(const SearchKey& s, const uint8_t* other) {
  if (s.noLead || other[0] == 0) return compareKeys(s.key, other);
  uint64_t o = keyLead(other);
  if (o != s.lead) return s.lead < o ? -1 : 1;
  return compareSameLead(s, other);
}
// compareKeys for two keys that eight bytes past the start of their first
// subscripts may be read of (keys of a sound block, or in key buffers).
inline int compareStoredKeys(const uint8_t* a, const uint8_t* b) {
  if (a[0] != 0 && b[0] != 0) {
    uint64_t x = keyLead(a), y = keyLead(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return compareKeys(a, b);
}
// Length in bytes of a key (count byte and subscripts).
uint16_t keyLength(const uint8_t* k);
// True when key `k` starts with all subscripts of `prefix` (it is the
// node `prefix` itself or one of its descendants).
bool keyHasPrefix(const uint8_t* k, const uint8_t* prefix);

// True when the key (count byte, then each subscript as length and bytes)
// is well encoded: a number is an exponent byte 2..28 then digits, ":" or
// "."; a string is bytes of 32 and above.
bool validStoredKey(const uint8_t* key);

}  // namespace tessera::globals
