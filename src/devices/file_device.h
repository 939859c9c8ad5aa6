// Positioning a file device inside its file and writing out its buffer,
// for OPEN, USE and CLOSE.  Both work on file device n (2..4), which must
// be the selected entry.
//
// While a file device is positioned, its buffer holds the record whose
// number is the device's current record (the record a write-back goes to)
// and the step-over flag is set, so that the next sequential read fetches
// the record after it.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Where to put a file device; negative numbers mean "not given".
struct FilePosition {
  bool atEnd = false;   // END: after the last character of the file
  int32_t record = -1;  // record number
  int32_t offset = -1;  // characters from the start of that record (0..255)
  bool given() const { return atEnd || record >= 0; }
};

// Writes out output not yet written (as flushFileDevice), then positions
// the device: error 48 for END on an empty file and for a record above
// 65535 or past the end of the file.
void positionFileDevice(Machine& m, uint8_t n, const FilePosition& pos);

// When the buffer holds output not yet written: puts the end mark (Ctrl-Z,
// the rest of the record padded with Ctrl-Z) at the buffer position unless
// the device is positioned inside existing data, and writes the whole
// buffer as the next record (error 39).
void flushFileDevice(Machine& m, uint8_t n);

}  // namespace tessera
