// Finding the config block in an executable file and writing it back.  The
// block is the 361 bytes right after the one 8-byte marker in the file (in
// an ELF executable: in its loaded sections).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::tools {

struct ConfigFile {
  std::string path;
  size_t offset = 0;             // file offset of the block's first byte
  std::vector<uint8_t> block;    // the 361 bytes as read
};

// Reads `path` and locates the block; false with a message in `error` when
// the file cannot be read, holds no marker, more than one, or a marker too
// close to its end.
bool loadConfig(const std::string& path, ConfigFile& cfg, std::string& error);

// Writes `block` back over the 361 bytes it was read from, and nothing else.
bool storeConfig(const ConfigFile& cfg, const std::vector<uint8_t>& block,
                 std::string& error);

}  // namespace tessera::tools
