// Damaged routine files: hundreds of random files and mutations of sound
// routines (flipped bytes, truncations, stray Ctrl-Z, NUL, CR and LF, lines
// of 300 characters, files larger than the routine area) are loaded and
// run.  Whatever they hold, the interpreter only reports errors: it never
// crashes, the pool stays sound, and a line typed after the run is still
// answered.  A routine that loops for ever is broken into by Ctrl-C.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "support/pool_check.h"

namespace {

using namespace tessera;

// Sound routines to mutate: flow control, FOR, XECUTE, indirection, $TEXT,
// local arrays, string functions, recursion.
const std::string kBases[] = {
    "FZ\t; fuzz base one\r\n"
    "\tS X=1,Y=\"abc\" D SUB W X,!\r\n"
    "\tF I=1:1:5 S X=X*2 Q:X>20\r\n"
    "\tI X>10 W \"big\" E  W \"small\"\r\n"
    "\tD LAB,SUB S Z=$T(SUB) W $L(Z)\r\n"
    "\tX \"S Q=1 W Q\" G END\r\n"
    "SUB\tS X=X+1 Q\r\n"
    "LAB\tW \"lab\" Q\r\n"
    "END\tW \"end\" Q\r\n",

    "FY\tS A(1)=1,A(2)=2,A(\"x\")=3,K=\"\"\r\n"
    "L1\tS K=$O(A(K)) I K'=\"\" W K,\"=\",A(K),\" \" G L1\r\n"
    "\tW $P(\"a,b,c\",\",\",2),$E(\"hello\",2,3),$F(\"abc\",\"b\"),$J(3.14159,8,2)\r\n"
    "\tW $S(0:\"one\",1:\"two\"),\"abc\"?3A,$D(A),$D(A(1))\r\n"
    "\tF J=1:1:3 D DEEP\r\n"
    "\tK A Q\r\n"
    "DEEP\tF K2=1:1:2 W K2 Q:K2=1\r\n"
    "\tQ\r\n",

    "FX\tS N=0,V=\"W N\"\r\n"
    "REC\tS N=N+1 I N<15 D REC\r\n"
    "\tX V W $T(REC+1) S @\"R\"=N\r\n"
    "\tF I=1:2:9,20,30:-5:25 W I,\" \"\r\n"
    "\tS S=\"\" F I=1:1:40 S S=S_$C(65+(I#26))\r\n"
    "\tW $L(S),$E(S,1,5),$A(S,3) Q\r\n",

    "FW\t;" + std::string(240, '-') + "\r\n"
    "\tW \"" + std::string(200, 'w') + "\"\r\n"
    "A1\tD A2 Q\r\n"
    "A2\tD A3 Q\r\n"
    "A3\tW $T(+0),$T(A1+2) Q\r\n",
};

// A test host that breaks into a routine running too long (Ctrl-C once a
// number of polls pass without the interpreter waiting for a key), and ends
// the interpreter when even that does not help (break disabled).
class FuzzHost : public TestHost {
 public:
  int pollKey() override {
    if (++polls_ > kBreakAfter) return 3;
    return TestHost::pollKey();
  }
  int waitKey(int64_t timeoutMs) override {
    polls_ = 0;
    return TestHost::waitKey(timeoutMs);
  }
  bool endRequested() override { return ++checks_ > kEndAfter; }

 private:
  static constexpr int kBreakAfter = 4000;
  static constexpr int kEndAfter = 40000;
  int polls_ = 0;
  int checks_ = 0;
};

// Mutations of a routine file's bytes.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : rng_(seed) {}

  int below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string mutate(std::string f, int kind) {
    switch (kind) {
      case 0:  // flipped bits
        for (int i = 1 + below(8); i > 0 && !f.empty(); --i) f[static_cast<size_t>(below(static_cast<int>(f.size())))] ^= static_cast<char>(1 << below(8));
        return f;
      case 1:  // truncated anywhere
        return f.substr(0, static_cast<size_t>(below(static_cast<int>(f.size()) + 1)));
      case 2: {  // stray control bytes
        const char strays[] = {'\x1A', '\0', '\r', '\n', '\t', '\x7F', '\xFF'};
        for (int i = 1 + below(6); i > 0; --i) f.insert(static_cast<size_t>(below(static_cast<int>(f.size()) + 1)), 1, strays[below(7)]);
        return f;
      }
      case 3: {  // a line of 300 characters (or 250..260) at a line start
        size_t at = lineStart(f);
        int len = below(2) ? 300 : 250 + below(11);
        return f.insert(at, "L" + std::string(static_cast<size_t>(len - 1), 'x') + "\r\n");
      }
      case 4: {  // random bytes over a range
        size_t at = static_cast<size_t>(below(static_cast<int>(f.size()) + 1));
        for (int i = below(40); i > 0; --i) {
          if (at < f.size()) f[at] = static_cast<char>(rng_());
          ++at;
        }
        return f;
      }
      case 5: {  // a piece repeated (duplicate labels, long files)
        size_t from = static_cast<size_t>(below(static_cast<int>(f.size())));
        std::string piece = f.substr(from, static_cast<size_t>(below(200)));
        for (int i = below(4) + 1; i > 0; --i) f.insert(static_cast<size_t>(below(static_cast<int>(f.size()) + 1)), piece);
        return f;
      }
      case 6: {  // line ends changed: CR only, LF only, none
        std::string out;
        int style = below(3);
        for (size_t i = 0; i < f.size(); ++i) {
          if (f[i] == '\r' && i + 1 < f.size() && f[i + 1] == '\n') {
            out += style == 0 ? "\r" : style == 1 ? "\n" : "";
            ++i;
          } else {
            out += f[i];
          }
        }
        return out;
      }
      case 7:  // far larger than the routine area
        while (f.size() < 70000) f += f;
        return f;
      case 8: {  // as many short lines as just fill the routine area, or just do not
        std::string out;
        for (int i = 2030 + below(30); i > 0; --i) out += "\tQ\r\n";
        return out;
      }
      default: {  // nothing but random bytes
        std::string out;
        for (int i = below(3000); i > 0; --i) out += static_cast<char>(rng_());
        return out;
      }
    }
  }

 private:
  std::mt19937 rng_;

  size_t lineStart(const std::string& f) {
    size_t at = static_cast<size_t>(below(static_cast<int>(f.size()) + 1));
    size_t nl = f.rfind('\n', at);
    return nl == std::string::npos ? 0 : nl + 1;
  }
};

// The ways a routine is brought in and run.
std::string runLines(const std::string& name, int mode) {
  switch (mode) {
    case 0: return "ZL " + name + "\nD ^" + name + "\n";
    case 1: return "D ^" + name + "\n";
    case 2: return "ZL " + name + "\nZP\nG ^" + name + "\n";
    default: return "ZL " + name + "\nW $T(+1),$T(+2),$T(+5)\nD ^" + name + "\nD ^" + name + "\n";
  }
}

struct Outcome {
  bool answered;
  int status;
  std::string pool;
  std::string screen;
};

// Runs the interpreter on the files and typed lines, then types one more
// line whose answer shows that the interpreter still works.
Outcome session(const std::vector<std::pair<std::string, std::string>>& files, const std::string& lines) {
  FuzzHost host;
  for (const auto& f : files) host.writeFile(2, f.first, f.second);
  host.type(lines + "W \"al\",\"ive\"\n");
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  Outcome o;
  o.status = runInterpreter(*m, host, cfg);
  o.answered = host.out.find("alive") != std::string::npos;
  o.pool = tessera::testing::checkPool(*m);
  o.screen = host.out.size() > 2000 ? host.out.substr(host.out.size() - 2000) : host.out;
  return o;
}

TEST(RoutinesFuzz, SoundBasesRunWithoutErrors) {
  for (const std::string& base : kBases) {
    Outcome o = session({{"FZ.MMP", base + "\x1A"}}, runLines("FZ", 0));
    EXPECT_TRUE(o.answered) << base;
    EXPECT_EQ(o.screen.find("ERR"), std::string::npos) << o.screen;
    EXPECT_EQ(o.pool, "");
  }
}

TEST(RoutinesFuzz, DamagedRoutinesGiveErrorsOnly) {
  const int kCases = 400;
  Mutator mut(4711);
  int answered = 0;
  std::string silent;  // the cases that were not answered
  for (int c = 0; c < kCases; ++c) {
    std::string base = kBases[c % std::size(kBases)];
    int kind = mut.below(10);
    std::string file = mut.mutate(base, kind);
    if (mut.below(3) == 0) file = mut.mutate(file, mut.below(7));  // and once more
    if (mut.below(2)) file += '\x1A';
    std::string name = "F" + std::to_string(c);
    Outcome o = session({{name + ".MMP", file}}, runLines(name, c % 4));
    EXPECT_EQ(o.status, 0) << "case " << c;
    ASSERT_EQ(o.pool, "") << "case " << c << " (mutation " << kind << ")\n" << o.screen;
    if (o.answered)
      ++answered;
    else
      silent += " " + std::to_string(c);
  }
  // A damaged routine may HALT, READ the line meant for the prompt, or turn
  // Ctrl-C off and loop; nearly all of them just fail with an error.
  EXPECT_GE(answered, kCases * 98 / 100) << "not answered:" << silent;
}

// Many damaged routines in one session: they displace one another in the
// routine area and the cache, and are run from both.
TEST(RoutinesFuzz, ManyDamagedRoutinesShareTheCache) {
  Mutator mut(99);
  for (int round = 0; round < 10; ++round) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string lines;
    for (int i = 0; i < 12; ++i) {
      std::string name = "G" + std::to_string(i);
      files.push_back({name + ".MMP", mut.mutate(kBases[(round + i) % std::size(kBases)], mut.below(7)) + "\x1A"});
      lines += "ZL " + name + "\n";
    }
    for (int i = 0; i < 24; ++i) lines += "D ^G" + std::to_string(mut.below(12)) + "\n";
    Outcome o = session(files, lines);
    ASSERT_EQ(o.pool, "") << "round " << round << "\n" << o.screen;
  }
}

}  // namespace
