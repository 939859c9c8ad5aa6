// The three fuzz targets.  Each takes the fuzzer's bytes, runs them through
// the interpreter in-process on a bounded test host and returns "" when all
// went well, or what went wrong (a partition overrun, a damaged file left
// by a workload that should have kept it sound).  Crashes, hangs and
// sanitizer reports are caught by the fuzzer itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessera::fuzz {

// The bytes are keys typed at the prompt: lines of direct-mode commands
// (and routine lines, which hold a TAB), LF ending each.
std::string directLines(const uint8_t* data, size_t size);

// The bytes are GLOBALS.DAT: every global found in the directory is walked
// ($DATA, $ORDER, $ZORDER, VIEW 2), changed (SET, KILL) and the file
// closed; a file the checker found sound must still be sound afterwards,
// and tessera-gdb repair must build a sound file from any of them.
std::string globalFile(const uint8_t* data, size_t size);

// The bytes are a routine file R.MMP: it is loaded, listed, run, saved
// under another name and loaded again.
std::string routineFile(const uint8_t* data, size_t size);

// The direct-lines input run in reference mode and as usual; "" when the two
// runs agree and neither found a fault.
std::string lockstepLines(const uint8_t* data, size_t size);

}  // namespace tessera::fuzz
