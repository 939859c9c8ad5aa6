// Routine files: NAME.MMP on the routine drive, NAME the routine name in
// upper case.  Content: for each line its text, CR, LF; then one Ctrl-Z;
// then Ctrl-Z filler up to the next multiple of 128 bytes.  Files are read
// and written in 128-byte records through the routine transfer buffer.
//
// Reading takes from each record the bytes before its first Ctrl-Z; a record
// that gives fewer than 128 bytes is the last.  Files written by other tools
// are read as follows: a line may end with CR LF, CR or LF; a last line
// without a line end is kept; an empty line becomes a line of one space (so
// that line offsets still count it); NUL bytes are dropped; everything after
// the first Ctrl-Z is ignored.  A line of 256 or more characters is error 11
// and data that does not fit below the symbol index error 10; both leave the
// routine area empty.
#pragma once

#include <cstdint>
#include <string>

namespace tessera {

struct Machine;

// "NAME.MMP" for a counted routine name.
std::string routineFileName(const uint8_t* name);

// Reads NAME.MMP into the routine area (its own routine already cached and
// its name cleared): error 38 when there is no such file, 39 when reading
// fails (the area then keeps its lines), 10 or 11 as above.
void readRoutineFile(Machine& m, const uint8_t* name);

// Writes the routine of `header` to the file `fileName` on the routine
// drive: error 9 when it cannot be created, 39 when a write fails.
void writeRoutineFile(Machine& m, uint16_t header, const std::string& fileName);

}  // namespace tessera
