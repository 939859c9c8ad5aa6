// Running one input twice, once in reference mode (the text interpreter
// alone, remembered state forgotten before every command) and once as
// usual, and comparing the two runs at the start of every line and at the
// end: the partition (the dead bytes above the value stack top masked), the
// interpreter's state, the screen, the printer and serial output, the exit
// status and every file of the workspace.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessera {
struct Machine;
class Host;
}  // namespace tessera

namespace tessera::testing {

// What one run left behind.
struct RunTrace {
  std::vector<uint64_t> lines;  // a hash of the state at the start of each line
  std::string screen, printer, serial;
  std::map<std::string, std::string> files;  // workspace path -> bytes
  int status = 0;
  uint64_t decodedRuns = 0;    // arguments the decoded engine ran
  uint64_t decodedBodies = 0;  // FOR bodies it ran from their decoded arguments
  uint64_t decodedLines = 0;   // routine lines it ran from their decoded arguments (placed by DO or not)
};

// The state the runs are compared on, as bytes: the partition with the
// dead bytes above the value stack top zeroed, then the interpreter's
// fields that a program can observe or that steer what it does next.
std::vector<uint8_t> stateBytes(const Machine& m);

// Follows one run: attach() before the interpreter starts, finish() after.
class Recorder {
 public:
  // `captureAt` >= 0: the state bytes at that line are kept in `captured`.
  Recorder(bool reference, long captureAt = -1) : reference_(reference), captureAt_(captureAt) {}
  void attach(Machine& m);
  void finish(Machine& m, Host& host, int status);
  void noteLine(Machine& m);

  RunTrace trace;
  std::vector<uint8_t> captured;

 private:
  bool reference_;
  long captureAt_;
};

// A run of one input: makes its host and machine, calls rec.attach(m)
// before and rec.finish(...) after the interpreter runs.
using Run = std::function<void(Recorder& rec)>;

// Runs `run` both ways; "" when the runs agree, otherwise where they first
// part (the line, and the first differing state byte and its place).
// *decodedRuns, when given, receives how many arguments the usual run ran
// from their decoded form, *decodedBodies how many FOR bodies it ran from
// their decoded arguments, *decodedLines how many routine lines.
std::string lockstep(const Run& run, uint64_t* decodedRuns = nullptr, uint64_t* decodedBodies = nullptr,
                     uint64_t* decodedLines = nullptr);

}  // namespace tessera::testing
