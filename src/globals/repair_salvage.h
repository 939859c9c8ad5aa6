// Gathering the readable nodes of a damaged global file (see repair.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "globals/repair.h"

namespace tessera::globals {

// Keys (count byte and subscripts) in collation order.
struct KeyOrder {
  bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const;
};

struct SalvagedGlobal {
  std::string name;
  std::map<std::vector<uint8_t>, std::vector<uint8_t>, KeyOrder> nodes;  // key -> value record
};

struct Salvage {
  uint16_t capacity = 0;                // free blocks of the file when it was made
  std::vector<SalvagedGlobal> globals;  // directory order, then globals found elsewhere
};

// Reads what can be read; every loss goes to report.lost, other findings
// to report.notes.
Salvage salvageGlobalFile(const std::vector<uint8_t>& image, const RepairOptions& options, RepairReport& report);

}  // namespace tessera::globals
