// Running one transcript case against the built interpreter.
//
// The case runs in a fresh scratch directory: the interpreter is copied to
// bin/tessera in it and patched there with tessera-config (startup-flag=0,
// then the case's own patches); the workspace ws/ receives ERRORS.DAT (unless
// the case says errors-file: no) and the case's files, and is the working
// directory of the run, with stdin from the case input (a file outside the
// workspace) and stdout and stderr captured.
#pragma once

#include <string>
#include <vector>

#include "support/transcript.h"

namespace transcript {

// Where the build put its programs: BUILD/bin/tessera, tessera-config and
// ERRORS.DAT.
struct Build {
  std::string dir;
  std::string interpreter() const { return dir + "/bin/tessera"; }
  std::string config() const { return dir + "/bin/tessera-config"; }
  std::string errorsFile() const { return dir + "/bin/ERRORS.DAT"; }
};

// Runs the case; returns a readable message for every way it failed (none
// when it passed): screen, exit status, stderr output, files.
std::vector<std::string> runCase(const Case& c, const Build& build);

}  // namespace transcript
