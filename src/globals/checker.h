// Checking a whole global file: the header and map, the directory chain and
// every tree, each invariant of the block formats (block_format.h), and the
// counts that tessera-gdb stats reports.  The blocks come from a source, so
// that a file on disk and the cache of a running interpreter can both be
// checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::globals {

// Gives the 768 bytes of a block, or false when it cannot be read.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual bool read(uint16_t b, uint8_t* out) = 0;
};

// Blocks of a file on disk, read as the interpreter reads them (a block
// whose last record is short is padded with zeros).
class FileBlockSource : public BlockSource {
 public:
  explicit FileBlockSource(const std::string& path);
  // Takes over an open descriptor (closed with the source).
  explicit FileBlockSource(int fd) : fd_(fd) {}
  ~FileBlockSource() override;
  bool ok() const { return fd_ >= 0; }
  bool read(uint16_t b, uint8_t* out) override;

 private:
  int fd_ = -1;
};

struct GlobalStats {
  std::string name;
  uint32_t blocks = 0;      // tree blocks
  uint32_t dataBlocks = 0;
  uint32_t nodes = 0;
  int depth = 0;            // levels of the tree
};

struct CheckReport {
  std::vector<std::string> faults;  // empty: the file is sound
  uint16_t freeCount = 0;           // as block 0 says
  uint32_t mapFree = 0;             // 1 bits of the map
  uint32_t dirBlocks = 0;
  std::vector<GlobalStats> globals;  // in directory order
};

// Checks everything reachable from block 0.
CheckReport checkGlobalFile(BlockSource& src);

// Why the source cannot be opened as a global file at all, in words
// ("block 0 cannot be read", "block 0: its free count ... "), by the tests
// the interpreter makes on block 0 when it opens the file; "" when it can.
std::string headerFault(BlockSource& src);

}  // namespace tessera::globals
