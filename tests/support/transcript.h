// Transcript cases: what is typed at the interpreter and the exact screen it
// must show, read from tests/transcripts/*.t.
//
// FORMAT
//
// A .t file holds one or more cases.  Each case starts with a header line
//
//     === NAME
//
// followed by optional directive lines, then blocks.  A block starts with a
// line "--- KIND [PATH]" and runs to the next "---" or "===" line or the end
// of the file.
//
//   Directives (between "===" and the first block):
//     config: FIELD=VALUE   a tessera-config patch, applied after the default
//                           startup-flag=0 (so banner and prompts appear);
//                           VALUE uses tessera-config's own notation
//     status: N             the exit status expected (default 0)
//     timeout: SECONDS      how long the run may take (default 20)
//     errors-file: no       run without ERRORS.DAT in the workspace
//
//   Blocks:
//     --- input             the keys typed: each line, then Enter (LF)
//     --- screen            the exact stdout: line breaks stand for CR LF;
//                           nothing follows the last line (a prompt ">" at
//                           the end is written as the last line).  Required.
//     --- file PATH         a file created in the workspace before the run;
//                           every line ends with CR LF (DOS text)
//     --- expect PATH       a file that must hold exactly these bytes after
//                           the run; lines as for "file"
//     --- absent PATH       a file that must not exist after the run (no
//                           contents)
//
//   PATH is relative to the workspace, e.g. HELLO.MMP or B/DATA.TXT (the
//   drive B directory); it may not leave the workspace.
//
// Everywhere:
//   - A line starting with "#" is a comment, inside blocks too.
//   - Empty lines at the end of a block are ignored (so cases can be
//     separated by blank lines).  An empty last line that matters is
//     written "{}".
//   - Inside blocks, "{...}" writes bytes that cannot be typed plainly:
//       {CR} {LF} {TAB} {ESC} {NUL} {BS} {FF} {DEL} {SP}
//       {^A} .. {^Z}, {^[} {^\} {^]} {^^} {^_}   control characters ({^Z} = 26)
//       {xHH}                                   any byte, two hex digits
//       {NAME*N}                                any of the above N times
//       {{                                      a literal "{"
//       {}                                      nothing
//       {+} at the very end of a line           no line end after this line
//     A literal "#", "---" or "===" at the start of a line is written with
//     {x23}, {x2D} or {x3D} for its first character; trailing spaces are
//     best written {SP} so that editors keep them.
//
// Example:
//
//     === a sum
//     --- input
//     W 1+1
//     --- screen
//     Tessera 0.1
//
//     >W 1+1
//     2
//     >
//
// The screen is "Tessera 0.1" CR LF, CR LF ">" (the first prompt), the echo
// of "W 1+1", CR LF, the output "2", then CR LF ">" of the next prompt, at
// which the input ends.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace transcript {

struct FileSpec {
  std::string path;
  std::string bytes;
};

struct Case {
  std::string file;                 // name of the .t file, without ".t"
  std::string name;                 // the case name after "==="
  std::string id;                   // test name: file and case name as letters,
                                    // digits and "_", unique among all cases
  int line = 0;                     // line of the "===" header
  std::vector<std::string> config;  // FIELD=VALUE patches
  int status = 0;
  int timeoutSeconds = 20;
  bool errorsFile = true;
  std::string input;
  std::string screen;
  std::vector<FileSpec> before;
  std::vector<FileSpec> after;
  std::vector<std::string> absent;
  std::string error;                // a fault in the case text; the case fails
};

// Parses the text of one .t file named `file` (without ".t").
std::vector<Case> parseTranscript(const std::string& text, const std::string& file);

// Reads every .t file of `dir`, sorted by name, and gives each case its id;
// faults (including a repeated case name) become failing cases.
std::vector<Case> loadTranscripts(const std::string& dir);

// Shows a case by its file, line and name (for gtest's messages).
void PrintTo(const Case& c, std::ostream* os);

}  // namespace transcript
