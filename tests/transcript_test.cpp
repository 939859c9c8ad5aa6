// Runs every case of tests/transcripts/*.t against the built interpreter:
// typed lines in, the exact screen out (see support/transcript.h).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/config_block.h"
#include "support/transcript.h"
#include "support/transcript_process.h"
#include "support/transcript_run.h"
#include "support/transcript_text.h"

namespace {

using transcript::Case;

// Checks the interpreter against recorded sessions, then checks the machinery that does so.
// Transcript files are parsed into cases, each of which becomes one test that runs the interpreter
// and reports every mismatch. The TranscriptFormat tests pin the notation in both directions, text
// to bytes and bytes to text. The TranscriptRunner tests replace the interpreter with a shell
// script of known behaviour, so that each kind of failure can be produced on purpose.
class Transcript : public testing::TestWithParam<Case> {};

TEST_P(Transcript, Run) {
  const Case& c = GetParam();
  // A parse fault travels inside the case, so it fails here under that case's own name.
  ASSERT_TRUE(c.error.empty()) << c.error;
  transcript::Build build{TESSERA_BINARY_DIR};
  if (!std::filesystem::exists(build.interpreter()))
    GTEST_SKIP() << build.interpreter() << " is not built yet";
  // ADD_FAILURE does not stop the test, so one run shows all mismatches of the case.
  for (const std::string& failure : transcript::runCase(c, build))
    ADD_FAILURE() << c.file << ".t:" << c.line << ": " << c.name << ": " << failure;
}

// The transcripts are loaded while GoogleTest registers its tests, before any test body runs. The
// id becomes part of the test name, so it must be unique and hold only characters GoogleTest
// accepts there.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transcript,
    testing::ValuesIn(transcript::loadTranscripts(TESSERA_SOURCE_DIR "/tests/transcripts")),
    [](const testing::TestParamInfo<Case>& info) { return info.param.id; });
// Without this, GoogleTest would report a failure when no transcript is found and the suite has no
// instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Transcript);

}  // namespace

// The case notation and the runner itself, checked against a stand-in
// interpreter (a shell script carrying a config block).
namespace {

using transcript::LineEnd;

// Parses one case from `text`; the test fails on a parse fault.
Case parseOne(const std::string& text) {
  std::vector<Case> cases = transcript::parseTranscript(text, "sample");
  EXPECT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].error, "");
  return cases[0];
}

TEST(TranscriptFormat, BlocksGiveTheirBytes) {
  Case c = parseOne(
      "# comment\n"
      "=== all blocks\n"
      "config: startup-line=W 1\n"
      "status: 3\n"
      "timeout: 5\n"
      "errors-file: no\n"
      "--- file B/IN.TXT\n"
      "one{TAB}{{x}\n"
      "# dropped\n"
      "{^Z*3}{+}\n"
      "--- input\n"
      "W 1\n"
      "R X{+}\n"
      "--- screen\n"
      "Tessera 0.1\n"
      "\n"
      ">W 1{SP}\n"
      "{x23}{x2D}--\n"
      "{}\n"
      "\n"
      "\n"
      "--- expect OUT.TXT\n"
      "{}\n"
      "--- absent GONE.TXT\n");
  EXPECT_EQ(c.config, std::vector<std::string>{"startup-line=W 1"});
  EXPECT_EQ(c.status, 3);
  EXPECT_EQ(c.timeoutSeconds, 5);
  EXPECT_FALSE(c.errorsFile);
  ASSERT_EQ(c.before.size(), 1u);
  EXPECT_EQ(c.before[0].path, "B/IN.TXT");
  // File lines end in CR LF, {{ stands for one brace, and {+} drops the line end after the three
  // ^Z bytes. The # line is a comment and leaves nothing.
  EXPECT_EQ(c.before[0].bytes, "one\t{x}\r\n\x1a\x1a\x1a");
  // Input lines end in a bare LF, which {+} removes from the last one.
  EXPECT_EQ(c.input, "W 1\nR X");
  // The last screen line gets no line end. Here {} is that line, empty, so the output stops after
  // the CR LF of the line before; the two blank lines below it are dropped, while the blank line
  // further up counts. The # and the first dash are written in hex because they would otherwise
  // start a comment or a block.
  EXPECT_EQ(c.screen, "Tessera 0.1\r\n\r\n>W 1 \r\n#---\r\n");
  ASSERT_EQ(c.after.size(), 1u);
  EXPECT_EQ(c.after[0].bytes, "\r\n");
  EXPECT_EQ(c.absent, std::vector<std::string>{"GONE.TXT"});
}

TEST(TranscriptFormat, FaultsAreReportedWithTheirLine) {
  struct Bad {
    std::string text, message;
  } cases[] = {
      {"=== x\n--- screen\n{CRX}\n", "sample.t:3: unknown {CRX}"},
      {"=== x\n--- screen\nab{\n", "sample.t:3: a \"{\" without"},
      {"=== x\n--- screen\na{+}b\n", "sample.t:3: {+} may only"},
      {"=== x\n--- input\n", "sample.t:1: the case has no screen"},
      {"=== x\n--- screen\n--- screen\n", "sample.t:3: a second screen"},
      {"=== x\n--- file ../X\n--- screen\n", "sample.t:2: a workspace path"},
      {"=== x\n--- file /etc/X\n--- screen\n", "sample.t:2: a workspace path"},
      {"=== x\nstatus: 300\n--- screen\n", "sample.t:2: status"},
      {"=== x\nwhatever\n--- screen\n", "sample.t:2: expected a directive"},
      {"=== x\n--- output\n--- screen\n", "sample.t:2: unknown block"},
      {"stray\n=== x\n--- screen\n", "sample.t:1: text before"},
  };
  for (const Bad& b : cases) {
    std::vector<Case> parsed = transcript::parseTranscript(b.text, "sample");
    ASSERT_FALSE(parsed.empty());
    // Only the start of the message is compared, which pins the file, the line and the kind of
    // fault but not the full wording.
    EXPECT_EQ(parsed[0].error.rfind(b.message, 0), 0u) << b.text << "gave: " << parsed[0].error;
  }
}

TEST(TranscriptFormat, RenderedBytesDecodeBackExactly) {
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  // Bytes the notation could misread: braces, comment, block and case headers, trailing spaces,
  // bare CR or LF, a long ^Z run, and every byte value once.
  const std::string samples[] = {
      "", "\r\n", "a\r\n\r\n", ">", "x\n\ry\r", "{{}}", "# not a comment\r\n--- not a block",
      "trailing  \r\n", std::string(40, '\x1a'), every, "=== x\r\n\r\n>",
  };
  for (LineEnd kind : {LineEnd::kScreen, LineEnd::kFile, LineEnd::kInput}) {
    // A case must have a screen, so the file and input rounds put an empty screen block first.
    const char* header = kind == LineEnd::kScreen ? "--- screen\n"
                         : kind == LineEnd::kFile ? "--- screen\n--- file F\n"
                                                  : "--- screen\n--- input\n";
    for (const std::string& bytes : samples) {
      std::string rendered = transcript::renderBlock(bytes, kind);
      // The extra blank lines must not turn into bytes of the block.
      Case c = parseOne("=== round trip\n" + std::string(header) + rendered + "\n\n");
      // No sample is "?", so a file block that was not parsed shows up as a mismatch.
      std::string back = kind == LineEnd::kScreen ? c.screen
                         : kind == LineEnd::kFile ? (c.before.empty() ? "?" : c.before[0].bytes)
                                                  : c.input;
      EXPECT_EQ(back, bytes) << "rendered as:\n" << rendered;
    }
  }
  // Only the spaces at the end of a line are spelled out; those inside it stay as they are.
  EXPECT_EQ(transcript::renderBlock("B R E A K  ---  \r\n>", LineEnd::kScreen),
            "B R E A K  ---{SP}{SP}\n>\n");
  EXPECT_EQ(transcript::renderBlock(std::string("L\r\n") + std::string(9, '\x1a'), LineEnd::kFile),
            "L\n{^Z*9}{+}\n");
}

// A stand-in build: bin/tessera is a shell script that carries a config
// block after its last command, next to the real tessera-config and
// ERRORS.DAT.
class TranscriptRunner : public testing::Test {
 protected:
  // Call this once per test: creating the symlink and copying ERRORS.DAT both throw if the target
  // already exists.
  void useScript(const std::string& body) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_.path() + "/bin");
    std::string block(tessera::kConfigSize, '\0');
    for (int i = 0; i < tessera::kConfigSize; ++i)
      block[i] = static_cast<char>(tessera::kConfigImage.block[i]);
    // exit 0 ends the shell before it reaches the marker and the binary block, which it would
    // otherwise try to run as commands.
    std::string script = "#!/bin/sh\n" + body + "\nexit 0\n" +
                         std::string(tessera::kConfigMarker, tessera::kConfigMarkerLen) + block;
    ASSERT_TRUE(transcript::writeFile(build_.interpreter(), script));
    fs::permissions(build_.interpreter(), fs::perms::owner_all);
    fs::create_symlink(TESSERA_BINARY_DIR "/bin/tessera-config", build_.config());
    fs::copy_file(TESSERA_BINARY_DIR "/bin/ERRORS.DAT", build_.errorsFile());
  }

  // The failures of the one case in `text`.
  std::vector<std::string> run(const std::string& text) {
    return transcript::runCase(parseOne(text), build_);
  }

  transcript::TempDir dir_;
  // Built from dir_.path(), so dir_ has to stay declared before it.
  transcript::Build build_{dir_.path()};
};

TEST_F(TranscriptRunner, PassesWhenScreenStatusAndFilesMatch) {
  // cat echoes the typed input onto the screen. The && chain reaches exit 4 only if the input
  // file, GONE.TXT and ERRORS.DAT were all in place; otherwise the script ends with status 0 and
  // the case fails.
  useScript(
      "printf 'Tessera 0.1\\r\\n\\r\\n>'\n"
      "cat\n"
      "cp B/IN.TXT OUT.TXT && rm GONE.TXT && test -f ERRORS.DAT && exit 4");
  // The screen ends in {LF} because cat passes on the bare LF of the input line.
  EXPECT_EQ(run("=== ok\nstatus: 4\n"
                "--- file B/IN.TXT\nline\n--- file GONE.TXT\nx\n"
                "--- input\nW 1\n--- screen\nTessera 0.1\n\n>W 1{LF}\n"
                "--- expect OUT.TXT\nline\n--- absent GONE.TXT\n"),
            std::vector<std::string>{});
}

TEST_F(TranscriptRunner, ReportsEveryKindOfFailure) {
  // One script breaks everything at once: wrong status, wrong screen, text on stderr, wrong file
  // content, and a file that should be absent. OUT.TXT serves for the last two.
  useScript("printf 'Tessera 0.2\\r\\n\\033>'\necho oops >&2\necho x > OUT.TXT\nexit 3");
  std::vector<std::string> failures =
      run("=== bad\n--- screen\nTessera 0.1\n>\n--- expect OUT.TXT\ny\n--- absent OUT.TXT\n");
  ASSERT_EQ(failures.size(), 5u);
  EXPECT_NE(failures[0].find("exit status 3, expected 0"), std::string::npos) << failures[0];
  // Counted from 0: "Tessera 0." fills bytes 0 to 9, and the versions differ at byte 10.
  EXPECT_NE(failures[1].find("from byte 10"), std::string::npos) << failures[1];
  EXPECT_NE(failures[1].find("- Tessera 0.1\n- >\n+ Tessera 0.2\n+ {ESC}>\n"), std::string::npos)
      << failures[1];
  EXPECT_NE(failures[2].find("stderr:\noops"), std::string::npos) << failures[2];
  // echo writes a bare LF where file lines expect CR LF, so the actual side shows {LF} and {+}.
  EXPECT_NE(failures[3].find("- y\n+ x{LF}{+}\n"), std::string::npos) << failures[3];
  EXPECT_NE(failures[4].find("OUT.TXT exists"), std::string::npos) << failures[4];
}

TEST_F(TranscriptRunner, KillsAHangingRunAndRefusesABadPatch) {
  useScript("sleep 30");
  std::vector<std::string> failures = run("=== hang\ntimeout: 1\n--- screen\n");
  // A run that timed out yields this one failure, with no further complaint about status or
  // screen.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("timed out after 1 s"), std::string::npos) << failures[0];

  std::vector<std::string> refused = run("=== bad patch\nconfig: startup-flag=300\n--- screen\n");
  // The refused setting is the only failure reported; nothing about status, screen or a timeout
  // follows it.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("tessera-config did not take"), std::string::npos) << refused[0];
}

}  // namespace
