// The fields of the 361-byte config block as tessera-config shows and sets
// them.  The byte layout itself is documented in base/config_block.h.
//
//   startup-flag    0..255
//   startup-line    at most 254 characters, no CR; sets the length byte, the
//                   closing CR and zeros to the end of the console line buffer
//   routine-area    R in bytes, 0..kMaxRoutineArea: the free block of the
//                   storage pool must keep at least 1570 bytes
//   globals-drive,
//   routine-drive,
//   error-drive     a letter A..Z, or "current" (the drive current at start)
//   clear-sequence  at most 19 bytes; sets the length byte, zero-pads the rest
//
// Byte strings use the notation of tools/escapes.h.
#pragma once

#include <cstdint>
#include <string>

#include "base/config_block.h"
#include "base/partition.h"

namespace tessera::tools {

// The largest routine area that still leaves the minimum free block between
// the two free-list heads and the top sentinel.
constexpr uint32_t kMaxRoutineArea =
    kPartitionTop - 1 - kMinFreeBlock - 20 - 20 - kRoutineArea;

constexpr int kMaxStartupLine = 254;

// The field names in print order.
constexpr const char* kFieldNames[] = {
    "startup-flag",  "startup-line", "routine-area",  "globals-drive",
    "routine-drive", "error-drive",  "clear-sequence"};

// The value of field `name` of `block` in its printed form.
std::string showField(const uint8_t* block, const std::string& name);

// Sets field `name` of `block` from `value`; false with a message in `error`
// (and `block` unchanged) when the name is unknown or the value is not valid.
bool setField(uint8_t* block, const std::string& name, const std::string& value,
              std::string& error);

}  // namespace tessera::tools
