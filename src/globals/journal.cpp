// Journal records and headers, and rolling a data file back from its
// journal (format in globals/journal.h).
#include "globals/journal.h"

#include <cstring>

#include "globals/block_format.h"
#include "host/host.h"

namespace tessera::globals {

namespace {

// Seals old block images with checksums and uses them to undo writes to a data file. planRollBack
// only reads: it classifies the journal and counts its usable records. rollBack then takes that
// plan, reads the same records again and restores them, so the journal must not change between the
// two calls. It closes the journal handle whatever the result, but leaves the data handle open.
constexpr char kMagic[8] = {'T', 'S', 'J', 'R', 'N', 'L', '0', '1'};

inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// True when the record at `rec` is whole (its check holds).
bool recordWhole(const uint8_t* rec, uint32_t salt) {
  // The salt enters the check, so a record built under another journal's salt does not pass as
  // whole.
  return rec[2] == 0 && rec[3] == 0 && get32(rec + kJournalRecordCheck) == journalCheck(rec, kJournalRecordCheck, salt);
}

}  // namespace

uint32_t journalCheck(const uint8_t* p, uint32_t n, uint32_t seed) {
  uint32_t h = seed;
  // Unsigned arithmetic wraps modulo 2^32, which the hash relies on; with n of 0 the seed comes
  // back unchanged.
  for (uint32_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

void journalHeader(uint8_t* out, uint32_t size, uint32_t salt) {
  std::memset(out, 0, kJournalHeader);
  std::memcpy(out, kMagic, 8);
  put32(out + 8, size);
  put32(out + 12, salt);
  out[16] = static_cast<uint8_t>(kBlockSize & 0xFF);
  out[17] = static_cast<uint8_t>(kBlockSize >> 8);
  // Comes last because it covers all the fields set above, the zeroed bytes 18-27 included.
  put32(out + 28, journalCheck(out, 28));
}

void journalRecord(uint8_t* out, uint16_t b, const uint8_t* bytes, uint32_t salt) {
  out[0] = static_cast<uint8_t>(b & 0xFF);
  out[1] = static_cast<uint8_t>(b >> 8);
  out[2] = out[3] = 0;
  std::memcpy(out + kJournalRecordData, bytes, kBlockSize);
  // Covers the block number as well as the data, so a damaged number cannot send good bytes to the
  // wrong block.
  put32(out + kJournalRecordCheck, journalCheck(out, kJournalRecordCheck, salt));
}

JournalPlan planRollBack(Host& h, int data, int journal) {
  JournalPlan plan;
  int64_t fileSize = h.fileSize(data);
  // A failed size query shows as 0 in the plan, while the local value stays negative for the test
  // further down.
  plan.fileSize = fileSize < 0 ? 0 : static_cast<uint32_t>(fileSize);
  if (journal < 0) return plan;
  int64_t jsize = h.fileSize(journal);
  uint8_t head[kJournalHeader];
  if (jsize >= 0 && jsize < kJournalHeader) {
    plan.kind = JournalPlan::kEmpty;
    return plan;
  }
  // Set ahead of the tests so that each early return below reports a journal that must not be
  // applied; only the end of the function changes it.
  plan.kind = JournalPlan::kForeign;
  if (jsize < 0 || h.fileRead(journal, 0, head, kJournalHeader) != kJournalHeader) {
    plan.problem = "the journal cannot be read";
    return plan;
  }
  if (std::memcmp(head, kMagic, 8) != 0 || get32(head + 28) != journalCheck(head, 28) ||
      head[16] != (kBlockSize & 0xFF) || head[17] != (kBlockSize >> 8)) {
    plan.problem = "the journal's header is not one this system writes";
    return plan;
  }
  uint32_t size = get32(head + 8), salt = get32(head + 12);
  // Rolling back can only shorten the file, so a recorded size above the present one is refused.
  if (fileSize < 0 || size > static_cast<uint64_t>(fileSize) || size > (kMaxBlock + 1u) * kBlockSize) {
    plan.problem = "the journal is for a file of " + std::to_string(size) + " bytes, this one has " +
                   std::to_string(plan.fileSize);
    return plan;
  }
  uint8_t rec[kJournalRecord];
  uint32_t n = 0;
  // A partial record at the end is not read: a journal of 908 bytes holds one record (32 + 776 =
  // 808) and 100 bytes that are ignored.
  for (uint64_t at = kJournalHeader; at + kJournalRecord <= static_cast<uint64_t>(jsize); at += kJournalRecord) {
    if (h.fileRead(journal, at, rec, kJournalRecord) != kJournalRecord) {
      plan.problem = "the journal cannot be read";
      return plan;
    }
    if (!recordWhole(rec, salt)) break;  // cut short while being written
    uint32_t b = rec[0] | rec[1] << 8;
    // Tests where the block starts: with a size of 1000, block 1 (at 768) is accepted and block 2
    // (at 1536) is refused.
    if (static_cast<uint64_t>(b) * kBlockSize >= size) {
      plan.problem = "the journal holds block " + std::to_string(b) + ", past the file's size at its checkpoint";
      return plan;
    }
    n++;
  }
  plan.kind = JournalPlan::kRollBack;
  plan.size = size;
  plan.blocks = n;
  return plan;
}

// A failure part way leaves the journal's contents untouched, and since the same old bytes are
// written each time, the whole roll-back can be repeated.
bool rollBack(Host& h, int drive, const std::string& name, int data, int journal, const JournalPlan& plan) {
  auto fail = [&] {
    h.fileClose(journal);
    return false;
  };
  if (plan.kind == JournalPlan::kRollBack) {
    uint8_t head[kJournalHeader], rec[kJournalRecord];
    if (h.fileRead(journal, 0, head, kJournalHeader) != kJournalHeader) return fail();
    uint32_t salt = get32(head + 12);
    for (uint32_t i = 0; i < plan.blocks; i++) {
      uint64_t at = kJournalHeader + static_cast<uint64_t>(i) * kJournalRecord;
      if (h.fileRead(journal, at, rec, kJournalRecord) != kJournalRecord || !recordWhole(rec, salt)) return fail();
      uint32_t b = rec[0] | rec[1] << 8;
      // A block that the old size cut short is written back only that far.
      uint64_t off = static_cast<uint64_t>(b) * kBlockSize;
      // With a size of 1000, block 1 starts at 768 and gets 232 bytes. The subtraction cannot
      // wrap, because planning refused blocks starting at or past the size.
      uint32_t len = off + kBlockSize > plan.size ? static_cast<uint32_t>(plan.size - off) : kBlockSize;
      if (!h.fileWrite(data, off, rec + kJournalRecordData, len)) return fail();
    }
    if (!h.fileTruncate(data, plan.size)) return fail();
    // The restored bytes must be on disk before the journal goes, as it holds the only other copy
    // of them.
    if (!h.fileSyncData(data)) return fail();
  }
  if (plan.kind != JournalPlan::kRollBack && plan.kind != JournalPlan::kEmpty) return fail();
  // Once the file is whole the journal goes; a journal that cannot be
  // deleted is emptied, which makes it one that asks for nothing.
  h.fileClose(journal);
  if (h.journalDelete(drive, name)) return true;
  int j = h.journalOpen(drive, name, false);
  // With neither deletion nor opening possible, the result is success only if the journal turns
  // out to be gone.
  if (j < 0) return !h.journalExists(drive, name);
  bool ok = h.fileTruncate(j, 0) && h.fileSyncData(j);
  h.fileClose(j);
  return ok;
}

std::string describePlan(const JournalPlan& plan, const std::string& journalName) {
  switch (plan.kind) {
    case JournalPlan::kNone:
      return "no journal";
    case JournalPlan::kEmpty:
      return "recovery pending: " + journalName + " is empty; recovery deletes it and leaves the file as it is";
    case JournalPlan::kRollBack:
      return "recovery pending: " + journalName + " holds " + std::to_string(plan.blocks) +
             " old block image" + (plan.blocks == 1 ? "" : "s") +
             "; recovery writes them back and cuts the file from " + std::to_string(plan.fileSize) + " to " +
             std::to_string(plan.size) + " bytes (the file as it was at its last checkpoint)";
    case JournalPlan::kForeign:
      return journalName + " does not belong to this file (" + plan.problem + "); it is not applied";
  }
  return std::string();
}

}  // namespace tessera::globals
