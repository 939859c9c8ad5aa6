// The pager: the one layer under the block transfers of the global file.
// It keeps the rollback journal (globals/journal.h) so that the file on
// the disk is always the file of some checkpoint plus blocks the journal
// can take back, makes the checkpoints, rolls a killed run's file back
// when it is opened, and keeps a read cache of block images in host
// memory, outside the partition.
//
// The block buffers of the partition, their number, their order and the
// moments at which they are written are not its business: every write the
// block cache makes still reaches the file when it makes it (the read
// cache is written through).  A checkpoint writes the changed buffers in
// addition, which nothing in the partition can see.
//
// Failures: once a write of the file or of its journal fails, stores and
// kills of globals are refused with error 39 (m.gf.refuse) until a
// checkpoint succeeds; when the failure came in the middle of a tree
// operation (a buffer written to make room), the buffers may hold half of
// that operation, so no checkpoint is made from them: the close rolls the
// file back to its last checkpoint instead.  A run that gave changes up
// ends with error 39 (m.gf.lost).
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/partition.h"
#include "globals/block_format.h"

namespace tessera::globals {

struct Pager {
  static constexpr int kChunkBlocks = 64;  // read-cache blocks allocated at a time
  static constexpr int kBatch = 128;       // journal records written at a time
  int journal = -1;                        // handle while this run's journal is open
  uint32_t journalEnd = 0;                 // bytes of it written
  uint32_t salt = 0;
  uint32_t baseSize = 0;                   // the data file's size at the last checkpoint
  bool written = false;                    // the data file was written since then
  bool torn = false;                       // a write failed in the middle of a tree operation
  std::bitset<kMaxBlock + 1> saved;        // blocks whose old bytes the journal holds
  static constexpr int kMappedByBlock0 = 6088;
  std::bitset<kMappedByBlock0> freeAtBase; // blocks block 0's map called free at the checkpoint:
                                           // their bytes need not go back
  uint8_t* cached[kMaxBlock + 1] = {};     // read cache: the file's bytes of each block, or null
  uint8_t verdict[kMaxBlock + 1] = {};     // what is known of those bytes: buffer state bits
                                           // kStateChecked and kStateOrder (block_cache.h)
  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  int chunkUsed = kChunkBlocks;            // blocks taken from the last chunk
  std::unique_ptr<uint8_t[]> batch;        // room for kBatch journal records
  uint16_t dirty[kBatch] = {};
};

// After the file was opened: makes the pager, rolls the file back when a
// journal is found (error 39 when that fails; a journal that does not
// belong to the file leaves it open for reading only), empties the read
// cache.
void pagerOpen(Machine& m);
// Block b from the read cache or the file (error 39).  Returns what is
// known of the bytes (the buffer state bits kStateChecked, kStateOrder
// found on them before), 0 for bytes read from the file.
uint8_t pagerRead(Machine& m, uint16_t b, uint8_t* dst);
// Block b to the file, its old bytes to the journal first (error 39).
// `inOperation`: the write makes room in the middle of a tree operation;
// `known`: what is known of the bytes, as pagerRead returns it.
void pagerWrite(Machine& m, uint16_t b, const uint8_t* src, bool inOperation, uint8_t known = 0);
// Notes what was found out about the bytes of block b while they are the
// file's (a clean buffer), so that the next read of them need not find it
// out again.
void pagerKnow(Machine& m, uint16_t b, uint8_t known);
// After every changed buffer was written: the file synced, the journal
// deleted; false when that failed (the journal then stays).
bool pagerCommit(Machine& m);
// At close, when the buffers were not all written or may hold half an
// operation: the file rolled back to its last checkpoint.
void pagerRollBack(Machine& m);
// At close: the read cache emptied and freed, the journal's handle closed.
void pagerDrop(Machine& m);
// True when the file was written, or a journal made, since the last
// checkpoint.
bool pagerPending(const Machine& m);
// The journal's name for the tools' reports, "GLOBALS.DAT-journal".
std::string journalNameOf(const Machine& m);

}  // namespace tessera::globals
