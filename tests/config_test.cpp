// tessera-config against executables: showing the config block, patching it
// in place (and only it), and refusing bad values and bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "support/transcript_process.h"

namespace {

using transcript::ProcessResult;

const std::string kTool = TESSERA_BINARY_DIR "/bin/tessera-config";
const std::string kInterpreter = TESSERA_BINARY_DIR "/bin/tessera";

// Tests compare a plain run's whole output with this text, so field order, spacing and the printed
// form of the escape byte all count.
const char* const kDefaults =
    "startup-flag: 1\n"
    "startup-line: B 0 S %MU=1 G ^TM\n"
    "routine-area: 8192\n"
    "globals-drive: current\n"
    "routine-drive: current\n"
    "error-drive: current\n"
    "clear-sequence: \\e[2J\n";

// The default block as linked into the interpreter.
std::string defaultBlock() {
  std::string b(tessera::kConfigSize, '\0');
  for (int i = 0; i < tessera::kConfigSize; ++i)
    b[i] = static_cast<char>(tessera::kConfigImage.block[i]);
  return b;
}

// The explicit length keeps a zero byte inside the marker from cutting the string short.
std::string marker() { return std::string(tessera::kConfigMarker, tessera::kConfigMarkerLen); }

// Filler bytes that hold no marker.
std::string filler(size_t n, int seed) {
  std::string s(n, '\0');
  // 251 is prime, so the bytes run through all of 0 to 250 before they repeat; seed 7 starts 7,
  // 138, 18.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) % 251);
  return s;
}

// A stand-in executable: code bytes, the marker, the default block, more bytes.
class ConfigTool : public testing::Test {
 protected:
  // Runs before each test, so every test starts from an unpatched file. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    image_ = filler(3001, 7) + marker() + defaultBlock() + filler(2003, 11);
    // The first byte of the block, directly behind the marker; contents() and image_ are both cut
    // at this offset.
    offset_ = 3001 + tessera::kConfigMarkerLen;
    path_ = dir_.path() + "/tessera";
    ASSERT_TRUE(transcript::writeFile(path_, image_));
  }

  // Runs tessera-config with `args` after the file name.
  ProcessResult run(const std::vector<std::string>& args, const std::string& file = "") {
    std::vector<std::string> argv = {kTool, file.empty() ? path_ : file};
    argv.insert(argv.end(), args.begin(), args.end());
    return transcript::runProcess(argv, "", "", 20000);
  }

  std::string contents() {
    // Reads the file again on each call, so a test sees what the tool left on disk. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    std::string s;
    EXPECT_TRUE(transcript::readFile(path_, s));
    return s;
  }

  std::string block() { return contents().substr(offset_, tessera::kConfigSize); }

  transcript::TempDir dir_;
  // image_ keeps the bytes as first written and is the reference for "nothing else changed".
  std::string image_, path_;
  size_t offset_ = 0;
};

TEST_F(ConfigTool, ShowsTheDefaults) {
  ProcessResult r = run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kDefaults);
}

TEST_F(ConfigTool, PatchesEveryFieldInPlace) {
  // One run sets all seven fields. The drive letters come in both cases: the lower-case a has to
  // be shown as A.
  ProcessResult r = run({"startup-flag=0", "startup-line=D ^X", "routine-area=1000",
                         "globals-drive=a", "routine-drive=Z", "error-drive=current",
                         "clear-sequence=\\e[H\\e[J"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(run({}).out,
            "startup-flag: 0\n"
            "startup-line: D ^X\n"
            "routine-area: 1000\n"
            "globals-drive: A\n"
            "routine-drive: Z\n"
            "error-drive: current\n"
            "clear-sequence: \\e[H\\e[J\n");

  std::string after = contents();
  // Same length and the same bytes before and after the block: the patch neither moves nor touches
  // its surroundings.
  ASSERT_EQ(after.size(), image_.size());
  EXPECT_EQ(after.substr(0, offset_), image_.substr(0, offset_));
  EXPECT_EQ(after.substr(offset_ + tessera::kConfigSize),
            image_.substr(offset_ + tessera::kConfigSize));

  // The expected block: the default with exactly these bytes changed.
  std::string want = defaultBlock();
  want[tessera::kCfgStartupFlag] = 0;
  // The length leaves out the CR that is stored after the text.
  want[tessera::kCfgStartupLen] = 4;
  // Five bytes of text and CR plus 251 zeros fill the 256-byte field, so a remnant of the longer
  // default line would show up as a difference.
  std::string line = std::string("D ^X\r") + std::string(256 - 5, '\0');
  want.replace(tessera::kCfgConsoleLine, 256, line);
  // The size is stored low byte first: 1000 is 0x03E8, giving E8 and then 03.
  want[tessera::kCfgRoutineSize] = static_cast<char>(1000 & 0xFF);
  want[tessera::kCfgRoutineSize + 1] = static_cast<char>(1000 >> 8);
  // Drives are stored as numbers from A = 0, so Z is 25. The error drive was set to its default
  // and needs no change here.
  want[tessera::kCfgGlobalsDrive] = 0;
  want[tessera::kCfgRoutineDrive] = 25;
  want[tessera::kCfgClearLen] = 6;
  // ESC [ H ESC [ J makes six bytes, and the other 13 of the 19-byte field must be zero.
  want.replace(tessera::kCfgClearSeq, 19, std::string("\x1b[H\x1b[J") + std::string(13, '\0'));
  EXPECT_EQ(block(), want);
}

TEST_F(ConfigTool, PrintedValuesPatchBackToTheSameBytes) {
  // The tool receives backslash escapes and decodes them: the line holds one backslash and a real
  // tab, the clear sequence the six bytes 00, backslash, space, 7F, 1B and FF.
  ASSERT_EQ(run({"startup-line=W 7\\\\2,\\t\"{x}\"", "clear-sequence=\\x00\\\\ \\x7f\\e\\xFF",
                 "startup-flag=200"}).exitCode, 0);
  std::string patched = block();
  ProcessResult shown = run({});
  ASSERT_EQ(shown.exitCode, 0);

  // Feed every printed "name: value" back into a fresh default file.
  std::vector<std::string> args;
  size_t start = 0;
  while (start < shown.out.size()) {
    size_t nl = shown.out.find('\n', start);
    std::string l = shown.out.substr(start, nl - start);
    // Splits at the first ": " only, so a value containing the same two characters would stay
    // whole.
    size_t colon = l.find(": ");
    args.push_back(l.substr(0, colon) + "=" + l.substr(colon + 2));
    start = nl + 1;
  }
  ASSERT_EQ(args.size(), 7u);
  // Back to the default image first; otherwise the comparison below could pass on bytes left by
  // the first patch.
  ASSERT_TRUE(transcript::writeFile(path_, image_));
  ProcessResult again = run(args);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(block(), patched);
  // Eleven decoded bytes, up to the closing brace; the escaped tab counts as one.
  EXPECT_EQ(patched.substr(tessera::kCfgConsoleLine, 11), "W 7\\2,\t\"{x}");
  // Starts one byte early to include the length, 6, stored just before the sequence. The explicit
  // 7 is needed because the expected string contains a zero byte.
  EXPECT_EQ(patched.substr(tessera::kCfgClearSeq - 1, 7), std::string("\x06\x00\\ \x7f\x1b\xff", 7));
}

TEST_F(ConfigTool, AcceptsTheLimits) {
  struct Case {
    std::string arg, shown;
  } cases[] = {
      {"startup-line=" + std::string(254, 'X'), "startup-line: " + std::string(254, 'X')},
      {"startup-line=", "startup-line: "},
      {"routine-area=59797", "routine-area: 59797"},
      {"routine-area=0", "routine-area: 0"},
      {"clear-sequence=" + std::string(19, 'c'), "clear-sequence: " + std::string(19, 'c')},
      {"clear-sequence=", "clear-sequence: "},
      {"startup-flag=255", "startup-flag: 255"},
  };
  // The cases patch the same file one after another, so each also runs on top of the values set
  // before it.
  for (const Case& c : cases) {
    ProcessResult r = run({c.arg});
    EXPECT_EQ(r.exitCode, 0) << c.arg << ": " << r.err;
    EXPECT_NE(run({}).out.find(c.shown + "\n"), std::string::npos) << c.arg;
  }
  // The longest line still leaves its CR inside the console line buffer.
  ASSERT_EQ(run({"startup-line=" + std::string(254, 'Y')}).exitCode, 0);
  // 254 characters, the CR at index 254 and a zero at 255 use up the 256 bytes exactly.
  std::string b = block();
  EXPECT_EQ(static_cast<uint8_t>(b[tessera::kCfgStartupLen]), 254);
  EXPECT_EQ(b[tessera::kCfgConsoleLine + 254], '\r');
  EXPECT_EQ(b[tessera::kCfgConsoleLine + 255], '\0');
}

TEST_F(ConfigTool, RejectsBadValuesAndChangesNothing) {
  // Several entries sit one step past a value accepted above: 255 line characters, area 59798, 20
  // sequence bytes. Others are broken escapes: an unknown letter, a single hex digit, a backslash
  // at the end. The word "current" must be in lower case.
  const std::vector<std::string> bad = {
      "startup-flag=256", "startup-flag=-1", "startup-flag=", "startup-flag=1x",
      "startup-line=" + std::string(255, 'X'), "startup-line=A\\rB", "startup-line=7\\2",
      "routine-area=59798", "routine-area=65535", "routine-area=-1", "routine-area=8k",
      "globals-drive=AA", "routine-drive=1", "error-drive=", "error-drive=Current",
      "clear-sequence=" + std::string(20, 'c'), "clear-sequence=\\x4", "clear-sequence=\\q",
      "clear-sequence=ab\\",
      "colour=red",
  };
  for (const std::string& arg : bad) {
    // A good patch before the bad one must not be written either.
    ProcessResult r = run({"startup-flag=0", arg});
    EXPECT_EQ(r.exitCode, 1) << arg;
    std::string field = arg.substr(0, arg.find('='));
    EXPECT_NE(r.err.find(field), std::string::npos) << arg << ": " << r.err;
    EXPECT_EQ(contents(), image_) << arg;
  }
  // An argument without "=" or without a name is a usage error with exit code 2, apart from the 1
  // given for a bad value.
  for (const char* arg : {"startup-flag", "=5"}) {
    ProcessResult r = run({arg});
    EXPECT_EQ(r.exitCode, 2) << arg;
    EXPECT_EQ(contents(), image_) << arg;
  }
}

TEST_F(ConfigTool, RefusesFilesWithoutExactlyOneBlock) {
  struct Case {
    std::string name, bytes, message;
  } cases[] = {
      {"none", filler(5000, 3), "no config block"},
      {"two", filler(100, 1) + marker() + defaultBlock() + marker() + defaultBlock(), "2 times"},
      {"cut", filler(100, 1) + marker() + defaultBlock().substr(0, 200), "ends inside"},
  };
  for (const Case& c : cases) {
    std::string file = dir_.path() + "/" + c.name;
    ASSERT_TRUE(transcript::writeFile(file, c.bytes));
    // Tries both showing and patching: a file that cannot be shown must not be patched either.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"startup-flag=0"}}) {
      ProcessResult r = run(args, file);
      EXPECT_EQ(r.exitCode, 1) << c.name;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
      std::string now;
      ASSERT_TRUE(transcript::readFile(file, now));
      EXPECT_EQ(now, c.bytes) << c.name;
    }
  }
  ProcessResult missing = run({}, dir_.path() + "/no-such-file");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// A little ELF64 file with a loaded data section and a debug section that
// both hold the marker and a block; `debugLoaded` flags the second one as
// loaded too.
std::string elfWithDebugCopy(bool debugLoaded, size_t& dataBlock, size_t& debugBlock) {
  std::string data = filler(500, 5) + marker() + defaultBlock() + filler(99, 6);
  std::string other = defaultBlock();
  other[tessera::kCfgStartupFlag] = 7;  // tells the copies apart
  std::string debug = filler(300, 9) + marker() + other;
  std::string f(64, '\0');
  // The literal is split after \x7f because the E would otherwise be read as another hex digit.
  // The bytes after the magic mean 64-bit, little-endian, version 1.
  f.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
  size_t dataAt = f.size();
  f += data;
  size_t debugAt = f.size();
  f += debug;
  size_t shoff = f.size();
  // Writes the low n bytes of v, lowest first, as the little-endian header announces: 64 in two
  // bytes is 40 00.
  auto put = [&f](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The ELF header's section table offset, entry size (64) and entry count (3). Entry 0 stays all
  // zero, as ELF reserves it.
  put(40, shoff, 8);
  put(58, 64, 2);
  put(60, 3, 2);
  f += std::string(3 * 64, '\0');
  auto section = [&](int i, uint64_t flags, size_t at, size_t size) {
    // Within a section header the type is at 4, the flags at 8, the file offset at 24 and the size
    // at 32.
    size_t sh = shoff + 64 * static_cast<size_t>(i);
    put(sh + 4, 1, 4);  // PROGBITS
    put(sh + 8, flags, 8);
    put(sh + 24, at, 8);
    put(sh + 32, size, 8);
  };
  section(1, 3, dataAt, data.size());              // alloc + write
  section(2, debugLoaded ? 2 : 0, debugAt, debug.size());
  dataBlock = dataAt + 500 + tessera::kConfigMarkerLen;
  debugBlock = debugAt + 300 + tessera::kConfigMarkerLen;
  return f;
}

TEST_F(ConfigTool, InAnExecutableOnlyLoadedSectionsCount) {
  size_t dataBlock = 0, debugBlock = 0;
  std::string elf = elfWithDebugCopy(false, dataBlock, debugBlock);
  std::string file = dir_.path() + "/elf";
  ASSERT_TRUE(transcript::writeFile(file, elf));
  ProcessResult shown = run({}, file);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, kDefaults);
  ASSERT_EQ(run({"startup-flag=0"}, file).exitCode, 0);
  std::string after;
  ASSERT_TRUE(transcript::readFile(file, after));
  std::string want = elf;
  want[dataBlock + tessera::kCfgStartupFlag] = 0;
  EXPECT_EQ(after, want);
  EXPECT_EQ(after[debugBlock + tessera::kCfgStartupFlag], 7);

  ASSERT_TRUE(transcript::writeFile(file, elfWithDebugCopy(true, dataBlock, debugBlock)));
  ProcessResult twice = run({}, file);
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("2 times"), std::string::npos) << twice.err;

  // Bytes after the end of the ELF file are searched whole: a second copy
  // of the executable appended to it (cat tessera tessera) holds a second
  // block, while other trailing bytes change nothing.
  std::string one = elfWithDebugCopy(false, dataBlock, debugBlock);
  struct Case {
    std::string bytes;
    int status;
  } cases[] = {{one + one, 1}, {one + filler(4000, 2), 0}, {one + marker() + defaultBlock(), 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(transcript::writeFile(file, c.bytes));
    ProcessResult r = run({"startup-flag=0"}, file);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    std::string now;
    ASSERT_TRUE(transcript::readFile(file, now));
    if (c.status == 1) {
      EXPECT_NE(r.err.find("times"), std::string::npos) << r.err;
      EXPECT_TRUE(now == c.bytes);
    } else {
      EXPECT_EQ(now[dataBlock + tessera::kCfgStartupFlag], 0);
    }
  }
}

TEST_F(ConfigTool, PatchesACopyOfTheBuiltInterpreter) {
  // The interpreter is a separate program and may not exist when this test runs, hence a skip and
  // not a failure.
  if (!std::filesystem::exists(kInterpreter)) GTEST_SKIP() << kInterpreter << " is not built yet";
  std::string copy = dir_.path() + "/interp";
  std::filesystem::copy_file(kInterpreter, copy);
  std::string before;
  ASSERT_TRUE(transcript::readFile(copy, before));
  ProcessResult shown = run({}, copy);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, kDefaults);

  ASSERT_EQ(run({"startup-flag=0", "routine-area=4096"}, copy).exitCode, 0);
  std::string after;
  ASSERT_TRUE(transcript::readFile(copy, after));
  ASSERT_EQ(after.size(), before.size());
  // The permitted range starts behind the first marker in the file.
  size_t at = before.find(marker()) + tessera::kConfigMarkerLen;
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    EXPECT_TRUE(i >= at && i < at + tessera::kConfigSize) << "byte " << i << " changed";
  }
  // Without this check a tool that wrote nothing would pass the loop above.
  EXPECT_GT(changed, 0u);
  EXPECT_TRUE(std::filesystem::status(copy).permissions() == std::filesystem::status(kInterpreter).permissions());
}

}  // namespace
