// One entry of the device table: 0 console, 1 printer, 2..4 file devices,
// 5 serial line.  Buffers live in the fixed part of the partition; the
// entry holds their offsets.
#pragma once

#include <cstdint>

namespace tessera {

enum : uint8_t {
  kDevOpen = 0x01,       // the device is open
  kDevUnwritten = 0x02,  // the buffer holds output not yet written
  kDevMidData = 0x04,    // positioned inside existing data: no end mark at CLOSE
  kDevActive = 0x08,     // buffer position and count are valid
  kDevStepOver = 0x10,   // next sequential read first skips one record
};

enum : uint8_t { kInputExhausted = 1, kInputReadable = 2 };

struct Device {
  uint8_t flags = 0;
  uint8_t input = kInputReadable;
  int32_t x = 0;               // $X
  int32_t y = 0;               // $Y
  uint8_t limit = 0;           // count at which the buffer is full or used up
  uint16_t bufStart = 0;       // offset of the buffer in the partition
  uint16_t bufPos = 0;         // next character to take or fill
  uint8_t count = 0;           // characters taken or put since the restart
  // File devices: drive, 8.3 name and the open host file.
  uint8_t drive = 0;
  char name[12] = {0};         // name (8) + extension (3), space padded
  int handle = -1;
  uint32_t record = 0;         // current record of the file
};

}  // namespace tessera
