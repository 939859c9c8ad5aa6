// Putting the change mark on the disk and taking it off, through record 0
// of the global file; failures are ignored (see change_mark.h).
#include "globals/change_mark.h"

#include "core/errors.h"
#include "devices/file_services.h"
#include "host/host.h"

namespace tessera::globals {

namespace {

// Rewrites bytes 3-4 of record 0 on the disk; false when it failed.
bool rewriteMark(Machine& m, bool on) {
  uint8_t rec[kRecordSize];
  try {
    uint32_t r = 0;
    if (readNextRecord(m, m.gf.handle, r, rec) < 5) return false;
    rec[3] = on ? kChangeMark0 : 0;
    rec[4] = on ? kChangeMark1 : 0;
    r = 0;
    writeNextRecord(m, m.gf.handle, r, rec);
  } catch (const MError&) {
    return false;
  }
  m.host->fileSync(m.gf.handle);
  return true;
}

}  // namespace

void markChanging(Machine& m) {
  if (!m.gf.open || m.gf.changeMark != 0) return;
  m.gf.changeMark = 1;
  rewriteMark(m, true);
}

void clearChangeMark(Machine& m) {
  if (m.gf.changeMark == 1) {
    m.host->fileSync(m.gf.handle);  // every block is on the disk before the mark goes
    if (!rewriteMark(m, false)) rewriteMark(m, false);
  }
  m.gf.changeMark = 0;
}

}  // namespace tessera::globals
