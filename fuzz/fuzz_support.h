// What the fuzz targets share: a test host that ends every run after a
// bounded amount of work, a run of the interpreter at its prompt, and the
// checks made after each run (the partition's guard and the pool's block
// chain must be intact).
//
// The targets are plain functions that return "" when all is well and a
// description of the fault otherwise; the libFuzzer entries abort on a
// fault, the replay test reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/partition.h"
#include "host/test_host.h"

namespace tessera::fuzz {

constexpr int kDriveB = 1, kDriveC = 2;  // drive numbers of the test host

// A test host whose runs cannot last for ever: once the interpreter has
// asked `budget` times whether to end (it asks between commands, before
// every console character and in every wait), or has written more than
// `outputLimit` bytes, an orderly end is asked for, as a signal would.
class BoundedHost : public TestHost {
 public:
  explicit BoundedHost(long budget = 20000, size_t outputLimit = 1 << 16);
  bool endRequested() override;

  long asks = 0;
  long budget;
  size_t outputLimit;
};

// Runs the interpreter with the banner and prompts on until it ends (the
// host's keys must have been typed); returns its exit status.  A large
// routine area leaves a small pool, in which buffers, routines and symbol
// chunks crowd each other out.
int runAtPrompt(Machine& m, Host& host, uint16_t routineArea = 8192);

// Writes the screen of a run to stderr when TESSERA_FUZZ_SHOW is set (to
// see what an input does: `TESSERA_FUZZ_SHOW=1 build-fuzz/bin/X_fuzzer FILE`).
void showScreen(const TestHost& host);

// "" when the partition is intact after a run: the guard above the top is
// untouched and the pool's blocks run, tag to tag, exactly up to the top
// sentinel; otherwise what is wrong.
std::string partitionFault(const Machine& m);

// Tests: sees every machine a target makes and every run it ends, so that
// the same input can be run twice and the runs compared (none by default).
struct RunObserver {
  virtual ~RunObserver() = default;
  virtual void prepare(Machine& m) = 0;
  virtual void finished(Machine& m, Host& host, int status) = 0;
};
extern RunObserver* runObserver;

// A fresh machine (zeroed partition).
inline std::unique_ptr<Machine> newMachine() {
  auto m = std::make_unique<Machine>();
  if (runObserver) runObserver->prepare(*m);
  return m;
}

// Bytes of the input as a string.
inline std::string bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace tessera::fuzz

namespace tessera::fuzz {

// The checker's verdict on the bytes of a global file: "" when sound, else
// its first fault.  `freeCount` receives block 0's free block count.
std::string globalFileFault(const std::string& bytes, unsigned* freeCount = nullptr);

}  // namespace tessera::fuzz
