// The 361-byte configuration block.  It lives in the executable's initialised
// data right after an 8-byte marker, so that tessera-config can find and patch
// it in the file; at start it is copied unchanged into the partition.
//
// Offsets from its first byte (words are 16-bit, low byte first):
//     0   4  reserved: two words, copied, never read
//     4   1  globals drive (0 = A); 0xFE = the drive current at start-up
//     5   1  routine drive; 0xFE as above
//     6   1  length of the screen-clear sequence
//     7  19  screen-clear sequence, zero-padded (default ESC "[2J")
//    26   2  reserved, never read
//    28   2  routine-area size R in bytes (default 8192)
//    30   1  error-file drive; 0xFE as above
//    31  36  DOS file control block of ERRORS.DAT (drive 0, "ERRORS  DAT")
//    67  36  DOS file control block of GLOBALS.DAT (drive 0, "GLOBALS DAT")
//   103   1  start-up flag: 1 = run the start-up line instead of prompting
//   104   1  length of the start-up line
//   105 256  console line buffer: the start-up line, CR, zeros
#pragma once

#include <cstdint>

namespace tessera {

constexpr int kConfigSize = 361;
constexpr int kCfgGlobalsDrive = 4;
constexpr int kCfgRoutineDrive = 5;
constexpr int kCfgClearLen = 6;
constexpr int kCfgClearSeq = 7;
constexpr int kCfgClearMax = 19;
constexpr int kCfgRoutineSize = 28;
constexpr int kCfgErrorDrive = 30;
constexpr int kCfgErrorsFcb = 31;
constexpr int kCfgGlobalsFcb = 67;
constexpr int kCfgStartupFlag = 103;
constexpr int kCfgStartupLen = 104;
constexpr int kCfgConsoleLine = 105;
constexpr uint8_t kCurrentDrive = 0xFE;

// The marker that precedes the block in the executable.
constexpr char kConfigMarker[9] = "TSRCFG\x01\x02";
constexpr int kConfigMarkerLen = 8;

// The block as linked into the interpreter, marker first.
struct ConfigImage {
  char marker[kConfigMarkerLen];
  uint8_t block[kConfigSize];
};
extern volatile const ConfigImage kConfigImage;

}  // namespace tessera
