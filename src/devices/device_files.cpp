// The global file and the files of the file devices.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "devices/file_services.h"
#include "host/host.h"

namespace tessera {

namespace {

// The device functions below take no device number, so the caller must select the entry first; a
// selection of 6 or more falls back to entry 0.
Device& selectedFileDevice(Machine& m) { return m.dev[m.selected < 6 ? m.selected : 0]; }

uint8_t* deviceBuffer(Machine& m, Device& d) { return m.mem + d.bufStart; }

}  // namespace

// ---- the global file ----

void openGlobalFile(Machine& m) {
  const char* field = reinterpret_cast<const char*>(m.cfg() + kCfgGlobalsFcb + 1);
  // Closing first keeps a repeated open from leaking the earlier handle.
  closeFile(m, m.gf.handle);
  m.gf.handle = tryOpenFile(m, m.globalsDrive, field, m.gf.fileField);
  if (m.gf.handle < 0) raise(m, kErrGlobalsFile);
}

void closeGlobalFile(Machine& m) { closeFile(m, m.gf.handle); }

void diskReset(Machine& m) {
  Host& h = *m.host;
  if (m.gf.handle >= 0) h.fileSync(m.gf.handle);
  for (Device& d : m.dev)
    if (d.handle >= 0) h.fileSync(d.handle);
}

// ---- file devices ----

void deviceSetName(Machine& m, uint8_t drive, const uint8_t* s, uint16_t len) {
  Device& d = selectedFileDevice(m);
  d.drive = drive;
  // Only the name changes here: a file already open stays open under its handle until the next
  // open, create, close or delete.
  buildFileName(d.name, s, len, kKindDevice);
  d.name[11] = 0;
}

bool deviceFileExists(Machine& m) {
  Device& d = selectedFileDevice(m);
  return findFile(m, d.drive, d.name);
}

void deviceOpenFile(Machine& m) {
  Device& d = selectedFileDevice(m);
  closeFile(m, d.handle);
  // The name is both pattern and result. That works because tryOpenFile writes the result only
  // after the search and a successful open; on failure the pattern stays in place.
  d.handle = tryOpenFile(m, d.drive, d.name, d.name);
  if (d.handle < 0) raise(m, kErrFileOpen);
  d.record = 0;
}

void deviceCreateFile(Machine& m) {
  Device& d = selectedFileDevice(m);
  // createFile raises on failure, so the old handle must already be closed and set to -1, or the
  // entry would keep it.
  closeFile(m, d.handle);
  d.handle = createFile(m, d.drive, d.name);
  d.record = 0;
}

void deviceCloseFile(Machine& m) { closeFile(m, selectedFileDevice(m).handle); }

void deviceDeleteFile(Machine& m) {
  Device& d = selectedFileDevice(m);
  closeFile(m, d.handle);
  deleteFile(m, d.drive, d.name);
}

void deviceReadRecord(Machine& m, int32_t n) {
  Device& d = selectedFileDevice(m);
  // The current record becomes n and is not advanced. After reading record 5,
  // deviceWriteNextRecord rewrites record 5 and then moves on to 6.
  readRecordAt(m, d.handle, n, d.record, deviceBuffer(m, d));
}

void deviceWriteNextRecord(Machine& m) {
  Device& d = selectedFileDevice(m);
  writeNextRecord(m, d.handle, d.record, deviceBuffer(m, d));
}

int deviceReadNextRecord(Machine& m) {
  Device& d = selectedFileDevice(m);
  // At the end of the file the current record stays put, so a following write appends there.
  return readNextRecord(m, d.handle, d.record, deviceBuffer(m, d));
}

int32_t deviceFileSize(Machine& m) { return fileRecords(m, selectedFileDevice(m).handle); }

}  // namespace tessera
