// Running one transcript case against the built interpreter.
#include "support/transcript_run.h"

#include <filesystem>

#include "support/transcript_diff.h"
#include "support/transcript_process.h"
#include "support/transcript_text.h"

namespace transcript {

namespace fs = std::filesystem;

namespace {

// Copies the interpreter into the scratch directory and patches the copy.
bool prepareInterpreter(const Case& c, const Build& build, const std::string& copy,
                        std::vector<std::string>& failures) {
  std::error_code ec;
  // An error here is not tested on its own: without the directory the copy below fails, and that
  // failure is reported.
  fs::create_directories(fs::path(copy).parent_path(), ec);
  if (!fs::copy_file(build.interpreter(), copy, ec)) {
    failures.push_back("cannot copy " + build.interpreter() + ": " + ec.message());
    return false;
  }
  // The patches go to the scratch copy, so the built interpreter stays unchanged for other cases.
  std::vector<std::string> argv = {build.config(), copy, "startup-flag=0"};
  argv.insert(argv.end(), c.config.begin(), c.config.end());
  // The empty cwd leaves the tool in the current directory, so relative build paths still resolve;
  // the empty stdin path means /dev/null.
  ProcessResult r = runProcess(argv, "", "", 20000);
  if (r.started && !r.timedOut && r.signal == 0 && r.exitCode == 0) return true;
  failures.push_back("tessera-config did not take the case's patches (" +
                     describeEnd(r, 20000) + "):\n" + r.err);
  return false;
}

// Fills the workspace: ERRORS.DAT and the case's files.
bool prepareWorkspace(const Case& c, const Build& build, const std::string& ws,
                      std::vector<std::string>& failures) {
  std::error_code ec;
  fs::create_directories(ws, ec);
  // With "errors-file: no" the && stops before the copy, so the workspace simply lacks ERRORS.DAT.
  if (c.errorsFile && !fs::copy_file(build.errorsFile(), ws + "/ERRORS.DAT", ec)) {
    failures.push_back("cannot copy " + build.errorsFile() + ": " + ec.message());
    return false;
  }
  // The parser has already refused absolute paths and ".." parts, so the joined path stays below
  // ws. writeFile makes subdirectories: B/DATA.TXT creates B first.
  for (const FileSpec& f : c.before) {
    if (!writeFile(ws + "/" + f.path, f.bytes)) {
      failures.push_back("cannot create " + f.path + " in the workspace");
      return false;
    }
  }
  return true;
}

// Compares the screen and describes the difference in case notation.
void checkScreen(const Case& c, const std::string& actual, std::vector<std::string>& failures) {
  // The raw bytes decide; the rendered texts below serve only the message.
  if (actual == c.screen) return;
  std::string want = renderBlock(c.screen, LineEnd::kScreen);
  std::string got = renderBlock(actual, LineEnd::kScreen);
  // The offset counts from 0 in the raw bytes, not in the rendered text: expected "AB" against
  // actual "ABC" gives 2.
  failures.push_back("the screen differs from byte " +
                     std::to_string(firstDifference(c.screen, actual)) +
                     " on (- expected, + actual):\n" + lineDiff(want, got) +
                     "the actual screen as a screen block:\n" + got);
}

// Checks the files expected after the run and those that must be absent.
void checkFiles(const Case& c, const std::string& ws, std::vector<std::string>& failures) {
  for (const FileSpec& f : c.after) {
    std::string actual;
    if (!readFile(ws + "/" + f.path, actual)) {
      failures.push_back("the file " + f.path + " does not exist after the run");
    } else if (actual != f.bytes) {
      failures.push_back("the file " + f.path + " differs from byte " +
                         std::to_string(firstDifference(f.bytes, actual)) +
                         " on (- expected, + actual):\n" +
                         lineDiff(renderBlock(f.bytes, LineEnd::kFile),
                                  renderBlock(actual, LineEnd::kFile)));
    }
  }
  for (const std::string& path : c.absent) {
    // With an error code passed in, exists reports trouble through it instead of throwing out of
    // the test.
    std::error_code ec;
    if (fs::exists(ws + "/" + path, ec))
      failures.push_back("the file " + path + " exists after the run but should not");
  }
}

}  // namespace

// Runs one case in a fresh scratch directory and checks everything it asks.
std::vector<std::string> runCase(const Case& c, const Build& build) {
  if (!c.error.empty()) return {c.error};
  std::vector<std::string> failures;
  // Removed on every return path, so the failure texts must carry all that is needed from the
  // files.
  TempDir tmp;
  if (tmp.path().empty()) return {"cannot make a scratch directory"};
  // The program and its stdin file lie beside ws, not in it, so the run starts with only
  // ERRORS.DAT and the case's own files in its directory.
  std::string copy = tmp.path() + "/bin/tessera", ws = tmp.path() + "/ws";
  std::string stdinPath = tmp.path() + "/stdin";
  if (!prepareInterpreter(c, build, copy, failures) ||
      !prepareWorkspace(c, build, ws, failures))
    return failures;
  if (!writeFile(stdinPath, c.input)) return {"cannot write the input file"};
  int timeoutMs = c.timeoutSeconds * 1000;
  ProcessResult r = runProcess({copy}, ws, stdinPath, timeoutMs);
  // Without a run there is no screen or file to compare; r.err then holds runProcess's own
  // message, not program output.
  if (!r.started) return {"the interpreter " + describeEnd(r, timeoutMs) + ": " + r.err};
  // A killed run has no exit status to compare (exitCode stays -1). The checks below still run, so
  // the partial screen is shown too.
  if (r.timedOut || r.outputCapped || r.signal)
    failures.push_back("the interpreter " + describeEnd(r, timeoutMs));
  else if (r.exitCode != c.status)
    failures.push_back("the interpreter ended with exit status " + std::to_string(r.exitCode) +
                       ", expected " + std::to_string(c.status));
  checkScreen(c, r.out, failures);
  if (!r.err.empty())
    failures.push_back("the interpreter wrote to stderr:\n" + r.err.substr(0, 20000));
  checkFiles(c, ws, failures);
  return failures;
}

}  // namespace transcript
