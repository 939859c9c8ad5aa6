// Fuzz target: keys typed at the prompt (as the direct-lines target types
// them), run twice, in reference mode and as usual, and the two runs
// compared at the start of every line and at the end (tests/support/lockstep.h):
// any difference between the decoded engine with its remembered state and
// the text interpreter alone is a finding.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "support/lockstep.h"

namespace tessera::fuzz {

namespace {

// Hands the recorder every machine the direct-lines target makes.
struct Observe : RunObserver {
  explicit Observe(testing::Recorder& r) : rec(r) {}
  void prepare(Machine& m) override { rec.attach(m); }
  void finished(Machine& m, Host& host, int status) override { rec.finish(m, host, status); }
  testing::Recorder& rec;
};

}  // namespace

std::string lockstepLines(const uint8_t* data, size_t size) {
  if (size > 2048) return "";  // each input runs four times at most
  std::string fault;
  auto run = [&](testing::Recorder& rec) {
    Observe observe(rec);
    runObserver = &observe;
    std::string f = directLines(data, size);
    runObserver = nullptr;
    if (fault.empty()) fault = f;
  };
  std::string diff = testing::lockstep(run);
  if (!diff.empty()) return "the engines differ: " + diff;
  return fault;
}

}  // namespace tessera::fuzz
