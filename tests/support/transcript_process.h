// Running a program with its output captured, and scratch directories: what
// the transcript runner and the tool tests need from the operating system.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace transcript {

struct ProcessResult {
  bool started = false;       // the program could be executed
  bool timedOut = false;      // killed after the time limit
  bool outputCapped = false;  // killed for writing more than the output limit
  int exitCode = -1;          // when it exited
  int signal = 0;             // when a signal ended it
  std::string out, err;       // stdout and stderr, byte for byte
};

// Runs argv[0] (a path) in directory `cwd` with stdin from `stdinPath` ("" =
// /dev/null), killing it after `timeoutMs` or once it has written more than
// `maxOutput` bytes.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdinPath, int timeoutMs,
                         size_t maxOutput = 16u << 20);

// "exit status N", "killed by signal N (NAME)", "timed out after N s", ...
std::string describeEnd(const ProcessResult& r, int timeoutMs);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes (unless TESSERA_KEEP_TEMP is set).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole contents of a file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

// Writes `bytes` as the whole contents of a file, creating its directory.
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace transcript
