// A soak: a long random workload over locals, globals, routines and file
// devices, in many interpreter sessions on one workspace, each ended by the
// end of its input.  A model of the expected state is kept beside it and
// compared: inside each session by M code (counts and sums of every local
// and global, the routines run, the files read back), and after it on the
// files themselves (the global file sound and holding exactly the model's
// nodes, every routine and device file as last written).  Memory must stay
// steady: after each session no block buffer or symbol chunk is left in
// the pool, and $STORAGE is the same at every check.
//
// Runs for TESSERA_SOAK_SECONDS (default 8) seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/file_image.h"
#include "globals/globals.h"
#include "globals/zwr.h"
#include "host/test_host.h"
#include "variables/pool.h"

namespace tessera {
namespace {

constexpr int kC = 2;

using Key = std::pair<int, int>;  // (k, 0) is ^G(k), (k, j) is ^G(k,j)

struct Model {
  std::map<std::string, std::map<Key, std::string>> globals;  // "GA" -> nodes
  std::map<int, std::string> locals;
  std::map<std::string, std::vector<std::string>> routines;   // name -> lines
  std::map<std::string, std::vector<std::string>> files;      // name -> lines
  int routineCalls = 0;
};

class Soak {
 public:
  explicit Soak(uint32_t seed) : rng_(seed) {
    std::vector<uint8_t> img;
    globals::emptyGlobalFile(3000, img);
    host_.writeFile(kC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  }

  // One session of about `ops` random operations and the checks.
  void session(int ops) {
    std::string keys = "S RC=0\n";
    for (int i = 0; i < ops; i++) keys += operation();
    keys += checks();
    size_t from = host_.out.size();
    host_.type(keys);
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    int status = runInterpreter(*m, host_, cfg);
    std::string screen = host_.out.substr(from);
    host_.out.clear();
    ASSERT_EQ(status, 0);
    ASSERT_EQ(screen.find("ERR"), std::string::npos) << screen;
    expectLine(screen, "LOCALS " + localSums());
    for (auto& [name, nodes] : model_.globals) expectLine(screen, "GLOBAL " + name + " " + globalSums(nodes));
    ASSERT_EQ(screen.find("BAD"), std::string::npos) << screen;
    expectLine(screen, "RC " + std::to_string(sessionCalls_));
    sessionCalls_ = 0;
    model_.locals.clear();  // the session ends by killing them
    size_t at = screen.find("STORAGE ");
    ASSERT_NE(at, std::string::npos);
    std::string storage = screen.substr(at, screen.find('\r', at) - at);
    if (storage_.empty()) storage_ = storage;
    EXPECT_EQ(storage, storage_) << "the routine area and symbol index did not come back to their size";
    expectPoolClean(*m);
    expectFiles();
  }

 private:
  std::mt19937 rng_;
  TestHost host_;
  Model model_;
  std::string storage_;
  int sessionCalls_ = 0;

  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string word(int maxLen) {
    std::string s;
    for (int i = 0, n = 1 + pick(maxLen); i < n; i++) s += static_cast<char>('a' + pick(26));
    return s;
  }
  static std::string subs(const Key& k) {
    return std::to_string(k.first) + (k.second ? "," + std::to_string(k.second) : "");
  }

  // The line of one random operation; the model follows it.
  std::string operation() {
    int r = pick(100);
    if (r < 40) return setGlobal();
    if (r < 52) return killGlobal();
    if (r < 75) return localOp();
    if (r < 85) return routineOp();
    return fileOp();
  }

  std::string setGlobal() {
    std::string g = std::string("G") + static_cast<char>('A' + pick(4));
    Key k{1 + pick(400), pick(3) ? 0 : 1 + pick(5)};
    std::string v = word(pick(10) ? 40 : 220);
    model_.globals[g][k] = v;
    return "S ^" + g + "(" + subs(k) + ")=\"" + v + "\"\n";
  }

  std::string killGlobal() {
    std::string g = std::string("G") + static_cast<char>('A' + pick(4));
    auto& nodes = model_.globals[g];
    if (pick(30) == 0) {
      nodes.clear();
      return "K ^" + g + "\n";
    }
    int k = 1 + pick(400);
    for (auto it = nodes.begin(); it != nodes.end();) it = it->first.first == k ? nodes.erase(it) : std::next(it);
    return "K ^" + g + "(" + std::to_string(k) + ")\n";
  }

  std::string localOp() {
    int k = 1 + pick(300);
    if (pick(4) == 0) {
      model_.locals.erase(k);
      return "K L(" + std::to_string(k) + ")\n";
    }
    std::string v = word(60);
    model_.locals[k] = v;
    return "S L(" + std::to_string(k) + ")=\"" + v + "\"\n";
  }

  // Saves a new version of a routine, deletes one, or runs one.
  std::string routineOp() {
    std::string name = "R" + std::to_string(1 + pick(5));
    int r = pick(10);
    if (r == 0) {
      model_.routines.erase(name);
      return "ZD " + name + "\n";
    }
    if (r < 4 && model_.routines.count(name)) {
      sessionCalls_++;
      return "D ^" + name + "\n";
    }
    std::vector<std::string> lines = {name + " S RC=RC+1 Q", "A ;" + word(50)};
    for (int i = 0, n = pick(20); i < n; i++) lines.push_back(" S Z=\"" + word(80) + "\"");
    model_.routines[name] = lines;
    std::string keys = "ZR\n";
    for (const std::string& l : lines) keys += "ZI \"" + quoted(l) + "\"\n";
    return keys + "ZS " + name + "\nZR\n";
  }

  // Writes a file device's file anew, or reads it back and compares.  The
  // prompt makes the console current again, so each line USEs the device.
  std::string fileOp() {
    std::string name = "F" + std::to_string(1 + pick(3)) + ".TXT";
    auto it = model_.files.find(name);
    if (pick(2) && it != model_.files.end()) {
      std::string keys = "O 2:(:\"" + name + "\":0)\n";
      for (size_t i = 0; i < it->second.size(); i++) keys += "U 2 R X U 0 I X'=\"" + it->second[i] + "\" W \"BA\"_\"D FILE\",!\n";
      return keys + "C 2\n";
    }
    std::vector<std::string> lines;
    for (int i = 0, n = 1 + pick(6); i < n; i++) lines.push_back(word(100));
    model_.files[name] = lines;
    std::string keys = "O 3:(:\"" + name + "\") C 3:\"D\"\nO 3:(:\"" + name + "\")\n";
    for (const std::string& l : lines) keys += "U 3 W \"" + l + "\",! U 0\n";
    return keys + "C 3\n";
  }

  static std::string quoted(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out;
  }

  // The M lines that show what the session holds, then clean up.
  std::string checks() {
    std::string keys =
        "S C=0,S=0,X=\"\" F I=1:1 S X=$O(L(X)) Q:X=\"\"  S C=C+1,S=S+($L(L(X))*X)\n"
        "W \"LOCALS \",C,\" \",S,!\n";
    for (auto& [name, nodes] : model_.globals) {
      keys += "S C=0,S=0,X=\"\" F I=1:1 S X=$O(^" + name + "(X)) Q:X=\"\"  S:$D(^" + name +
              "(X))#2 C=C+1,S=S+($L(^(X))*X) S Y=\"\" F J=1:1 S Y=$O(^" + name + "(X,Y)) Q:Y=\"\"  S C=C+1,S=S+($L(^(Y))*Y)\n";
      keys += "W \"GLOBAL " + name + " \",C,\" \",S,!\n";
    }
    keys += "W \"RC \",RC,!\n";
    // Locals go, and with them every symbol chunk.
    keys += "K  ZR  W \"STORAGE \",$S,!\n";
    return keys;
  }

  std::string localSums() {
    long c = 0, s = 0;
    for (auto& [k, v] : model_.locals) {
      c++;
      s += static_cast<long>(v.size()) * k;
    }
    return std::to_string(c) + " " + std::to_string(s);
  }

  static std::string globalSums(const std::map<Key, std::string>& nodes) {
    long c = 0, s = 0;
    for (auto& [k, v] : nodes) {
      c++;
      s += static_cast<long>(v.size()) * (k.second ? k.second : k.first);
    }
    return std::to_string(c) + " " + std::to_string(s);
  }

  static void expectLine(const std::string& screen, const std::string& line) {
    EXPECT_NE(screen.find("\r\n" + line + "\r\n"), std::string::npos) << "want " << line << "\n" << screen.substr(screen.size() > 2000 ? screen.size() - 2000 : 0);
  }

  // After the end: no buffer (the file is closed) and no symbol chunk
  // (every local was killed) is left; the pool's blocks are whole.
  void expectPoolClean(Machine& m) {
    uint16_t head = m.objectHead;
    int n = 0;
    for (uint16_t link = m.word(head); link != head && n < 10000; link = m.word(link), n++) {
      uint8_t kind = m.mem[static_cast<uint16_t>(link + 4)];
      EXPECT_EQ(kind, 'R') << "a pool object of kind " << kind << " outlived the session";
    }
    EXPECT_LT(n, 10000) << "the object list does not end";
  }

  // The files on the disk against the model.
  void expectFiles() {
    std::string file = host_.readFile(kC, "GLOBALS.DAT");
    std::vector<uint8_t> image(file.begin(), file.end());
    globals::ImageBlockSource src(image);
    globals::CheckReport rep = globals::checkGlobalFile(src);
    ASSERT_TRUE(rep.faults.empty()) << rep.faults.front();
    EXPECT_EQ(exported(image), expectedZwr());
    for (auto& [name, lines] : model_.routines) {
      std::string want;
      for (const std::string& l : lines) want += l + "\r\n";
      std::string got = host_.readFile(kC, name + ".MMP");
      EXPECT_EQ(got.substr(0, got.find('\x1a')), want) << name;
    }
    for (auto& [name, lines] : model_.files) {
      std::string want;
      for (const std::string& l : lines) want += l + "\r\n";
      std::string got = host_.readFile(kC, name);
      EXPECT_EQ(got.substr(0, got.find('\x1a')), want) << name;
    }
  }

  static std::string exported(std::vector<uint8_t>& image) {
    globals::ImageHost host(image);
    auto m = std::make_unique<Machine>();
    m->host = &host;
    m->top = static_cast<uint16_t>(kPartitionTop);
    m->routineSize = 256;
    std::memcpy(m->mem + kConfigCopy, builtinConfig(), kConfigSize);
    m->globalsDrive = kC;
    poolInit(*m);
    std::ostringstream out;
    globals::exportZwr(*m, out, "soak");
    globalsClose(*m);
    std::string s = out.str();
    for (int i = 0; i < 2; i++) s.erase(0, s.find('\n') + 1);  // the header lines
    return s;
  }

  std::string expectedZwr() const {
    std::string s;
    for (auto& [name, nodes] : model_.globals)
      for (auto& [k, v] : nodes) s += "^" + name + "(" + subs(k) + ")=\"" + v + "\"\n";
    return s;
  }
};

TEST(Soak, LongRandomWorkKeepsEverything) {
  const char* env = std::getenv("TESSERA_SOAK_SECONDS");
  double seconds = env ? std::atof(env) : 8;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Soak soak(20240611);
  int sessions = 0;
  do {
    soak.session(300);
    sessions++;
    if (::testing::Test::HasFailure()) break;
  } while (std::chrono::steady_clock::now() < until);
  RecordProperty("sessions", sessions);
}

}  // namespace
}  // namespace tessera
