// The bounded host, the prompt run and the partition checks.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/config_block.h"
#include "core/startup.h"
#include "globals/checker.h"
#include "globals/file_image.h"
#include "variables/pool.h"

namespace tessera::fuzz {

// Bounds a run of the interpreter and then judges what it left behind. A caller types keys into a
// BoundedHost, hands it with a fresh machine to runAtPrompt, and passes that machine to
// partitionFault once the run has returned; globalFileFault needs no machine, just the bytes of a
// file. Both checks return an empty string when they find nothing wrong.
BoundedHost::BoundedHost(long b, size_t limit) : TestHost(false), budget(b), outputLimit(limit) {}

// Ends the run once the budget is spent or the screen has grown too long.
bool BoundedHost::endRequested() {
  // The count goes up before the test, so a budget of 20000 lets 20000 calls pass and the next one
  // sets `end`, which then stays set.
  if (++asks > budget || out.size() > outputLimit) end = true;
  return end;
}

RunObserver* runObserver = nullptr;

int runAtPrompt(Machine& m, Host& host, uint16_t routineArea) {
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  // With the flag at 0 the run prompts instead of taking the start-up line; the change touches
  // this local copy alone.
  cfg[kCfgStartupFlag] = 0;
  cfg[kCfgRoutineSize] = static_cast<uint8_t>(routineArea);
  cfg[kCfgRoutineSize + 1] = static_cast<uint8_t>(routineArea >> 8);
  int status = runInterpreter(m, host, cfg);
  if (runObserver) runObserver->finished(m, host, status);
  return status;
}

void showScreen(const TestHost& host) {
  if (std::getenv("TESSERA_FUZZ_SHOW")) std::fwrite(host.out.data(), 1, host.out.size(), stderr);
}

namespace {

std::string format(const char* what, unsigned a, unsigned b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, what, a, b);
  return buf;
}

}  // namespace

std::string partitionFault(const Machine& m) {
  for (uint32_t i = kPartitionTop; i < kPartitionArray; ++i)
    if (m.mem[i] != 0) return format("guard byte %u above the partition top was written (%u)", i, m.mem[i]);
  if (m.top == 0) return "";  // the interpreter never laid out its partition
  // The pool's blocks start right after the two free-list heads.
  uint32_t p = static_cast<uint32_t>(m.symFreeHead) + 10;
  uint32_t end = static_cast<uint32_t>(m.top) - 1;
  if (m.mem[end] != '+') return format("top sentinel at %u is %u", end, m.mem[end]);
  for (int n = 0; p < end; ++n) {
    uint8_t tag = m.mem[p];
    uint32_t size = m.word(static_cast<uint16_t>(p + 1));
    if (tag != '+' && tag != '-') return format("pool block at %u has tag %u", p, tag);
    // Also keeps the walk moving and the end-tag read below the sentinel: a size of 0 would leave
    // p in place.
    if (size < kMinBlock || p + size > end) return format("pool block at %u has size %u", p, size);
    if (tag == '+' && m.mem[p + size - 1] != '+') return format("used pool block at %u has no end tag", p);
    if (n > 65520) return "pool block chain does not end";
    p += size;
  }
  // No block can step over `end`, so this catches a first block that would already start beyond
  // it.
  if (p != end) return format("pool blocks end at %u, not at the top sentinel %u", p, end);
  return "";
}

std::string globalFileFault(const std::string& bytes, unsigned* freeCount) {
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  globals::ImageBlockSource src(image);
  globals::CheckReport rep = globals::checkGlobalFile(src);
  if (freeCount) *freeCount = rep.freeCount;
  return rep.faults.empty() ? std::string() : rep.faults.front();
}

}  // namespace tessera::fuzz
