// Rebuild: stores the salvaged nodes into a new empty file in memory with
// the interpreter's own directory and tree code, then checks the result.
#include <cstring>
#include <memory>

#include "base/config_block.h"
#include "base/errors.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/block_format.h"
#include "globals/btree.h"
#include "globals/checker.h"
#include "globals/directory.h"
#include "globals/file_create.h"
#include "globals/file_image.h"
#include "globals/globals.h"
#include "globals/repair.h"
#include "globals/repair_salvage.h"
#include "globals/tool_machine.h"
#include "variables/pool.h"

namespace tessera::globals {

namespace {

// Free blocks a store must find before it starts: one per level of the
// deepest tree and the new root, so that no split is cut short.
constexpr uint16_t kStoreRoom = kMaxDepth + 2;


enum class Built { kAll, kNoRoom, kFailed };

// Stores every node into an empty file of `capacity` free blocks.
Built build(const Salvage& s, uint16_t capacity, std::vector<uint8_t>& image, RepairReport& rep) {
  emptyGlobalFile(capacity, image);
  ImageHost host(image);
  std::unique_ptr<Machine> m = makeToolMachine(host);
  if (!m) return Built::kFailed;
  rep.nodes = rep.globals = 0;
  try {
    for (const SalvagedGlobal& sg : s.globals) {
      if (sg.nodes.empty()) continue;
      Global g;
      g.nameLen = static_cast<uint8_t>(sg.name.size());
      std::memcpy(g.name, sg.name.data(), g.nameLen);
      if (!findGlobal(*m, g)) addGlobal(*m, g);
      rep.globals++;
      for (const auto& [key, rec] : sg.nodes) {
        if (m->gf.freeCount < kStoreRoom) {
          globalsClose(*m);
          return Built::kNoRoom;
        }
        storeNode(*m, g, key.data(), rec.data(), static_cast<uint16_t>(rec.size()));
        rep.nodes++;
      }
    }
    globalsClose(*m);
  } catch (const MError& e) {
    rep.lost.push_back("the new file could not be built: error " + std::to_string(e.code));
    return Built::kFailed;
  }
  return Built::kAll;
}

uint32_t salvagedNodes(const Salvage& s) {
  uint32_t n = 0;
  for (const SalvagedGlobal& g : s.globals) n += static_cast<uint32_t>(g.nodes.size());
  return n;
}

}  // namespace

std::vector<uint8_t> repairGlobalFile(const std::vector<uint8_t>& damaged, const RepairOptions& options,
                                      RepairReport& rep) {
  rep = RepairReport{};
  // Without block 0 the file holds no block at all: there is nothing to keep,
  // and an empty file made in its place would claim a repair.
  uint8_t first[kBlockSize];
  if (!readImageBlock(damaged, 0, first)) {
    rep.lost.push_back("block 0 cannot be read (the file holds less than one 768-byte block)");
    return {};
  }
  Salvage s = salvageGlobalFile(damaged, options, rep);
  std::vector<uint8_t> image;
  uint16_t capacity = s.capacity;
  Built r = build(s, capacity, image, rep);
  if (r == Built::kNoRoom && capacity < kMaxFreeBlocks) {
    // Trees built afresh may need a few more blocks than the old ones.
    capacity = kMaxFreeBlocks;
    rep.notes.push_back("the nodes did not fit into " + std::to_string(s.capacity) +
                        " blocks: the new file has " + std::to_string(capacity));
    r = build(s, capacity, image, rep);
  }
  rep.capacity = capacity;
  uint32_t want = salvagedNodes(s);
  if (r == Built::kNoRoom)
    rep.lost.push_back(std::to_string(want - rep.nodes) + " nodes did not fit into the largest file");
  if (r == Built::kFailed) return {};
  ImageBlockSource src(image);
  CheckReport check = checkGlobalFile(src);
  uint32_t nodes = 0;
  for (const GlobalStats& g : check.globals) nodes += g.nodes;
  if (!check.faults.empty() || nodes != rep.nodes) {
    rep.lost.push_back("the new file did not check sound" +
                       (check.faults.empty() ? std::string() : ": " + check.faults.front()));
    return {};
  }
  rep.ok = true;
  return image;
}

}  // namespace tessera::globals
