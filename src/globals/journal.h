// The rollback journal of the global file: "GLOBALS.DAT-journal" beside it,
// holding the old bytes of every block overwritten since the last
// checkpoint, so that a file whose run was killed can be put back as it
// was at that checkpoint.  The data file itself keeps its format.
//
// Header (32 bytes, at offset 0):
//   0-7     "TSJRNL01"
//   8-11    size of the data file at the checkpoint, in bytes (32-bit, low
//           byte first); rolling back cuts the file to it
//   12-15   salt: a number chosen when the journal is made, mixed into
//           every record's check
//   16-17   block size, 768
//   18-27   0
//   28-31   check of bytes 0-27 (32-bit FNV-1a, low byte first)
// Records (776 bytes each, from offset 32, in the order written):
//   0-1     block number (low byte first); the block lies wholly or partly
//           below the size in the header
//   2-3     0
//   4-771   the block's bytes as they were at the checkpoint
//   772-775 check of bytes 0-771, FNV-1a started from the salt
//
// Order of writes: the journal is made with its header before the first
// write of the data file after a checkpoint; a block's record is written
// and the journal (header and records) synced (fdatasync) before the block
// is first overwritten.  Blocks at or past the old end need no record, nor
// blocks that block 0's map called free at the checkpoint (their bytes
// meant nothing then, and the map rolled back calls them free again).  A
// checkpoint syncs the data file and then deletes the journal.  A record whose check fails ends
// the journal: it was being written when the run died, so its block was
// never overwritten.
//
// Recovery (whoever opens the file and finds a journal): every whole
// record's old bytes are written back, the file is cut to the size in the
// header and synced, and the journal is deleted.  A journal shorter than
// its header was cut short while being made, before any write of the data
// file: it is deleted.  A journal whose header is bad, whose size is above
// the data file's, or whose record names a block past that size does not
// belong to the file: it is reported and left alone.
#pragma once

#include <cstdint>
#include <string>

namespace tessera {
class Host;
}

namespace tessera::globals {

constexpr uint32_t kJournalHeader = 32;
constexpr uint32_t kJournalRecord = 776;
constexpr uint32_t kJournalRecordData = 4;    // offset of the old bytes in a record
constexpr uint32_t kJournalRecordCheck = 772;  // offset of the record's check

// 32-bit FNV-1a of n bytes, started from `seed`.
uint32_t journalCheck(const uint8_t* p, uint32_t n, uint32_t seed = 2166136261u);
// Builds the header for a data file of `size` bytes.
void journalHeader(uint8_t* out, uint32_t size, uint32_t salt);
// Builds the record of block b's old bytes.
void journalRecord(uint8_t* out, uint16_t b, const uint8_t* bytes, uint32_t salt);

// What a journal found beside a data file asks for.
struct JournalPlan {
  enum Kind { kNone, kEmpty, kRollBack, kForeign } kind = kNone;
  uint32_t size = 0;      // kRollBack: the data file's size to restore
  uint32_t fileSize = 0;  // the data file's size now
  uint32_t blocks = 0;    // kRollBack: old block images to write back
  std::string problem;    // kForeign: why it does not belong to the file
};

// Reads the journal (handle `journal`, -1 when there is none) against the
// data file (handle `data`).
JournalPlan planRollBack(Host& h, int data, int journal);
// Carries out a kRollBack or kEmpty plan: old images written back, the file
// cut and synced, the journal closed and deleted.  False when a transfer
// failed (the journal is then kept, for the next open to try again).
bool rollBack(Host& h, int drive, const std::string& name, int data, int journal, const JournalPlan& plan);
// One line telling what a plan does, for the tools.
std::string describePlan(const JournalPlan& plan, const std::string& journalName);

}  // namespace tessera::globals
