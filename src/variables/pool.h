// The storage pool: a boundary-tag heap from the permanent head block to the
// top sentinel, shared by symbol chunks ('S'), block-cache buffers ('G') and
// cached routines ('R'), kept in one least-recently-used object list.
//
// Dynamic part of the partition, as laid out by poolInit (offsets from the
// start of each area; words are 16-bit, low byte first):
//
//   permanent head block, 16 bytes, at kHeadBlock:
//      0 '+'   1 size 13 (never consulted)
//      3 object list links (next, previous) -> offset 3: the list head
//      7 kind 'G'
//      8 block pointer FF FF FF   11 dirty 0
//     12 block-cache list links (next, previous) -> offset 8: the list head
//   routine area, R + 20 bytes, right after it:
//      0 '+'   1 size R + 23 (never consulted)
//      3 routine header: counted name (1 + 8), 16-bit size of the text (1)
//     14 routine list links (next, previous) -> offset 3
//     18 routine buffer, R + 1 bytes: the routine text from its low end (an
//        empty routine is one 0 byte), the symbol index down from its top
//   R+19 '+': the routine area's end tag, fixed top of the symbol index
//   free-list head, 10 bytes: '+', size 0, next, previous, size 0, '+'
//   symbol free-list head, 10 bytes: the same, both links to itself
//   free block: '-', size (top - 1 - its offset), next, previous; its trailing
//               size and tag are written when it is first split
//   top sentinel '+' at top - 1
//
// Free block: '-', size (2), next free (2), previous free (2), ...,
//             size (2), '-'.      Smallest block: 10 bytes.
// Used block: '+', size (2), ..., '+'.
// Free-list links are offsets of a block's first byte.  Each free list is
// circular through a dummy head of size 0, so the head is never chosen.
//
// Pool object (used block of the main pool):
//   '+', size = data + 9, next object (2), previous object (2), kind (1),
//   data, '+'.
// Object links are offsets of the other object's link field (its offset 3);
// objects are referred to by the offset of their data (block + 8).  The
// object list runs from the most recently used (head's next) to the least
// recently used (head's previous).
//
// Eviction: when an object does not fit, the least recently used object that
// is neither a symbol chunk nor the pinned routine (m.rt.pinned, the data
// offset of the running cached routine, 0 for none) is freed and the
// allocation retried.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

constexpr uint16_t kMainSplit = 50;
constexpr uint16_t kSymbolSplit = 12;
constexpr uint16_t kMinBlock = 10;
constexpr uint16_t kObjectOverhead = 9;  // block size = data size + 9
constexpr uint16_t kObjectData = 8;      // data offset within the block

// Lays out the dynamic part of the partition from the permanent head block
// to the top sentinel (R = m.routineSize, top = m.top) and sets the pool,
// routine-area and symbol-index pointers.  Returns false, writing nothing,
// when the memory is too small (the caller then exits with no message).
bool poolInit(Machine& m);

// First fit from the rover along the next links; returns the used block's
// first byte, or 0 when no free block is large enough.
uint16_t poolAllocBlock(Machine& m, uint16_t head, uint16_t* rover, uint16_t size, uint16_t split);
// Frees a used block into the free list, merging it with free neighbours;
// returns the first byte of the merged free block.
uint16_t poolFreeBlock(Machine& m, uint16_t block, uint16_t head, uint16_t* rover);
// Takes a free block off its free list.
void poolUnlinkFree(Machine& m, uint16_t block);

// Allocates an object with `dataSize` bytes of kind 'G', 'R' or 'S' at the
// front of the object list, evicting least recently used buffers and
// routines as needed.  Returns the offset of its data, or 0 when nothing more
// can be evicted.
uint16_t poolAllocObject(Machine& m, uint16_t dataSize, uint8_t kind);
// Frees an object given its data offset: a 'G' or 'R' object's owner is told
// first (its hook unlinks it from its own list, writing a dirty buffer back),
// then the object leaves the object list and its block is freed.
void poolFreeObject(Machine& m, uint16_t data);
// Moves an object to the front of the object list.
void poolTouchObject(Machine& m, uint16_t data);
// Kind byte and data size of an object.
uint8_t poolObjectKind(const Machine& m, uint16_t data);
uint16_t poolObjectSize(const Machine& m, uint16_t data);
// Sum of the sizes of the free blocks of the main pool.
uint32_t poolFreeBytes(Machine& m);

// Eviction hooks of the owners of 'G' and 'R' objects, called by
// poolFreeObject before the object's block is freed (eviction included): the
// owner takes the object off its own list and writes a dirty buffer back.
void blockBufferEvicted(Machine& m, uint16_t data);    // globals/block_cache.cpp
void routineObjectEvicted(Machine& m, uint16_t data);  // routines/routine_cache.cpp

}  // namespace tessera
