// ERRORS.DAT as the build writes it, and the generator's refusal of a bad
// message list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/transcript_process.h"

namespace {

const std::string kErrorsDat = TESSERA_BINARY_DIR "/bin/ERRORS.DAT";
const std::string kMessages = TESSERA_SOURCE_DIR "/src/tools/errors.txt";
const std::string kGenerator = TESSERA_BINARY_DIR "/tools/make_errors";

// The messages of the source list by number ("N text" lines).
std::map<int, std::string> sourceMessages() {
  // A source list that cannot be opened yields an empty map, which the caller's size check turns
  // into a failure.
  std::map<int, std::string> out;
  std::ifstream in(kMessages);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int n;
    s >> n >> std::ws;
    // The blanks after the number are already skipped, so only the text is stored; a repeated
    // number would overwrite the earlier text.
    std::getline(s, out[n]);
  }
  return out;
}

TEST(ErrorsFile, HoldsEveryMessageInItsSlot) {
  std::string data;
  ASSERT_TRUE(transcript::readFile(kErrorsDat, data)) << kErrorsDat;
  // 14 records of 128 bytes hold four 32-byte slots each, room for 56 messages.
  ASSERT_EQ(data.size(), 14u * 128u);
  std::map<int, std::string> source = sourceMessages();
  ASSERT_EQ(source.size(), 56u);
  for (int n = 0; n < 56; ++n) {
    // Four slots fill a record exactly, so error 14 starts at 3 * 128 + 2 * 32 = 448, the same as
    // 14 * 32.
    std::string slot = data.substr(static_cast<size_t>(n / 4 * 128 + n % 4 * 32), 32);
    size_t cr = slot.find('\r');
    ASSERT_NE(cr, std::string::npos) << "slot of error " << n << " has no CR";
    std::string text = slot.substr(0, cr);
    // The CR needs one of the 32 bytes, which leaves at most 31 for text.
    EXPECT_LE(text.size(), 31u);
    EXPECT_FALSE(text.empty()) << n;
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "error " << n;
    EXPECT_EQ(text, source[n]) << "error " << n;
  }
}

TEST(ErrorsFile, GeneratorRefusesABadList) {
  transcript::TempDir dir;
  // A valid list, then variants that each break one rule.
  std::string good;
  for (int n = 0; n < 56; ++n) good += std::to_string(n) + " message " + std::to_string(n) + "\n";
  std::string rest = good.substr(good.find('\n') + 1);  // without error 0
  struct Case {
    const char* fault;
    std::string text;
  } cases[] = {
      {"a number missing", rest},
      {"a number twice", good + "7 again\n"},
      {"a number above 55", good + "56 too far\n"},
      {"a message too long", "0 " + std::string(32, 'x') + "\n" + rest},
      {"no space after the number", "0message\n" + rest},
      {"an empty message", "0 \n" + rest},
      {"a control character", "0 bad\tmessage\n" + rest},
  };

  std::string in = dir.path() + "/list.txt", out = dir.path() + "/ERRORS.DAT";
  ASSERT_TRUE(transcript::writeFile(in, good));
  // The valid list must pass first, or the refusals below could come from the setup instead of the
  // broken rule.
  transcript::ProcessResult ok = transcript::runProcess({kGenerator, in, out}, "", "", 20000);
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  std::string data;
  ASSERT_TRUE(transcript::readFile(out, data));
  EXPECT_EQ(data.substr(3 * 128 + 2 * 32, 11), "message 14\r");

  for (const Case& c : cases) {
    // Output left by an earlier run would make the last check of this loop fail even when the
    // generator wrote nothing.
    std::remove(out.c_str());
    ASSERT_TRUE(transcript::writeFile(in, c.text));
    transcript::ProcessResult r = transcript::runProcess({kGenerator, in, out}, "", "", 20000);
    EXPECT_EQ(r.exitCode, 1) << c.fault;
    EXPECT_FALSE(r.err.empty()) << c.fault;
    EXPECT_FALSE(transcript::readFile(out, data)) << c.fault << ": output written anyway";
  }
}

}  // namespace
