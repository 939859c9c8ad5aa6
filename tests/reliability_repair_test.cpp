// tessera-gdb repair: from a damaged or interrupted global file it builds a
// sound file with every node it can still read, says what it could not
// keep, and never writes over the original unless asked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/block_format.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/file_image.h"
#include "globals/repair.h"
#include "globals/repair_salvage.h"
#include "host/test_host.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
namespace gl = tessera::globals;

using Image = std::vector<uint8_t>;
using Nodes = std::map<std::string, std::map<std::vector<uint8_t>, std::vector<uint8_t>>>;

// A global file made by the interpreter running `lines`.
Image makeFile(const std::string& lines, uint16_t freeBlocks = 300) {
  TestHost host;
  Image img;
  gl::emptyGlobalFile(freeBlocks, img);
  host.writeFile(2, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  host.type(lines);
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  runInterpreter(*m, host, cfg);
  std::string f = host.readFile(2, "GLOBALS.DAT");
  return Image(f.begin(), f.end());
}

// Every node the salvage reads from a file (the view of a sound file).
Nodes nodesOf(const Image& img, gl::RepairOptions o = {}) {
  gl::RepairReport rep;
  gl::Salvage s = gl::salvageGlobalFile(img, o, rep);
  Nodes out;
  for (const gl::SalvagedGlobal& g : s.globals)
    for (const auto& [k, v] : g.nodes) out[g.name][k] = v;
  return out;
}

std::vector<std::string> faults(const Image& img) {
  gl::ImageBlockSource src(img);
  return gl::checkGlobalFile(src).faults;
}

uint8_t* block(Image& img, uint16_t b) { return img.data() + static_cast<size_t>(b) * 768; }

// The root of the first global of the directory.
uint16_t firstRoot(Image& img) {
  int dir = gl::readPointer(block(img, 0));
  return static_cast<uint16_t>(gl::readPointer(block(img, static_cast<uint16_t>(dir)) + 1 + 9));
}

size_t count(const Nodes& n) {
  size_t c = 0;
  for (auto& [g, nodes] : n) c += nodes.size();
  return c;
}

// Repairs and checks that the result is sound and holds exactly what the
// salvage said; returns the nodes of the result.
Nodes repaired(const Image& img, gl::RepairReport& rep, gl::RepairOptions o = {}) {
  Image out = gl::repairGlobalFile(img, o, rep);
  EXPECT_TRUE(rep.ok);
  EXPECT_TRUE(faults(out).empty()) << faults(out).front();
  Nodes n = nodesOf(out);
  EXPECT_EQ(count(n), rep.nodes);
  return n;
}

const char kTwoGlobals[] =
    "F I=1:1:300 S ^A(I)=$J(I,30)\n"
    "F I=1:1:40 S ^B(I,\"x\")=I\n";

TEST(Repair, ASoundFileKeepsEveryNode) {
  Image img = makeFile(kTwoGlobals);
  ASSERT_TRUE(faults(img).empty());
  gl::RepairReport rep;
  EXPECT_EQ(repaired(img, rep), nodesOf(img));
  EXPECT_TRUE(rep.lost.empty());
  EXPECT_EQ(rep.nodes, 340u);
  EXPECT_EQ(rep.capacity, 300);
}

TEST(Repair, DamageOfEachKindLosesOnlyWhatItHit) {
  Image sound = makeFile(kTwoGlobals);
  Nodes all = nodesOf(sound);
  struct Case {
    const char* what;
    void (*damage)(Image&);
    size_t keptAtLeast;  // nodes kept
    const char* reported;  // a piece of a "not kept" line ("" when nothing is lost)
  } cases[] = {
      {"a data block cut in the middle",
       [](Image& img) {
         uint16_t root = firstRoot(img);
         uint8_t* d = block(img, gl::entryChild(block(img, root), gl::kTEntries));  // the leftmost data block
         gl::put16(d + gl::entryOffset(d, 5), 0xEEEE);  // entry 5's size
       },
       320, "entries from 5 on"},
      {"the separator of the last data block lost (a split cut short)",
       [](Image& img) {
         uint8_t* r = block(img, firstRoot(img));
         gl::finishBlock(r, static_cast<uint8_t>(gl::tCount(r) - 1));
       },
       340, ""},
      {"the root destroyed", [](Image& img) { std::memset(block(img, firstRoot(img)), 0, 768); }, 40,
       "reached by no tree"},
      {"the directory entry's name damaged",
       [](Image& img) {
         uint16_t dir = static_cast<uint16_t>(gl::readPointer(block(img, 0)));
         block(img, dir)[2] = '!';
       },
       40, "bad name"},
      {"a right-sibling loop", [](Image& img) {
         uint16_t root = firstRoot(img);
         uint16_t child = gl::entryChild(block(img, root), gl::kTEntries);
         gl::writePointer(block(img, child) + gl::kTSibling, child);
       },
       340, ""},
      {"the file cut short", [](Image& img) { img.resize(img.size() - 3 * 768); }, 200, "cannot be read"},
  };
  for (const Case& c : cases) {
    Image img = sound;
    c.damage(img);
    gl::RepairReport rep;
    Nodes got = repaired(img, rep);
    EXPECT_GE(count(got), c.keptAtLeast) << c.what;
    std::string lost;
    for (const std::string& l : rep.lost) lost += l + "\n";
    if (*c.reported) {
      EXPECT_NE(lost.find(c.reported), std::string::npos) << c.what << "\n" << lost;
    } else {
      EXPECT_EQ(lost, "") << c.what;
    }
    // Whatever was kept has the value it had.
    for (auto& [g, nodes] : got) {
      for (auto& [k, v] : nodes) {
        if (all[g].count(k)) {
          EXPECT_EQ(all[g][k], v) << c.what;
        }
      }
    }
  }
}

// A file too short to hold block 0 holds nothing to keep: no file is built
// (an empty one would pass for a repair), and the report says why.  A block
// of six records, the last one short, still reads.
TEST(Repair, AFileWithoutBlockZeroIsRefused) {
  Image sound = makeFile(kTwoGlobals);
  for (size_t size : {size_t{0}, size_t{1}, size_t{500}, size_t{640}}) {
    Image img(sound.begin(), sound.begin() + static_cast<long>(size));
    gl::RepairReport rep;
    Image out = gl::repairGlobalFile(img, {}, rep);
    EXPECT_FALSE(rep.ok) << size;
    EXPECT_TRUE(out.empty()) << size;
    ASSERT_FALSE(rep.lost.empty()) << size;
    EXPECT_NE(rep.lost.back().find("block 0 cannot be read"), std::string::npos) << size << ": " << rep.lost.back();
  }
  Image shortLast(sound.begin(), sound.begin() + 641);
  gl::RepairReport rep;
  repaired(shortLast, rep);
  EXPECT_TRUE(rep.ok);
}

TEST(Repair, UnreachedBlocksAreTakenOnlyWhenAsked) {
  Image img = makeFile(kTwoGlobals);
  std::memset(block(img, firstRoot(img)), 0, 768);
  gl::RepairReport plain, orphans;
  EXPECT_EQ(repaired(img, plain).count("A"), 0u);
  gl::RepairOptions o;
  o.orphans = true;
  Nodes got = repaired(img, orphans, o);
  EXPECT_EQ(got["A"].size(), 300u);
  EXPECT_EQ(got, nodesOf(makeFile(kTwoGlobals)));
}

// One block overwritten with random bytes: the repair never fails, and
// every node of the other data blocks is kept with its value (taking the
// data blocks no tree reaches any more).
TEST(Repair, RandomDamageToOneBlockKeepsAllTheOthers) {
  Image sound = makeFile("F I=1:1:400 S ^A(I)=$J(I,25),^B(I#7,I)=I\n", 400);
  ASSERT_TRUE(faults(sound).empty());
  // Which data block each node lives in.
  std::map<std::pair<std::string, std::vector<uint8_t>>, uint16_t> home;
  uint16_t blocks = static_cast<uint16_t>(sound.size() / 768);
  for (uint16_t b = 1; b < blocks; b++) {
    Image one(sound.begin(), sound.end());
    const uint8_t* blk = block(one, b);
    if (gl::treeBlockFault(blk) || gl::tKind(blk) != gl::kKindData) continue;
    std::string name(reinterpret_cast<const char*>(blk + gl::kTName), blk[gl::kTNameLen]);
    for (uint16_t i = 0, off = gl::kTEntries; i < gl::tCount(blk); i++, off += gl::entrySize(blk, off)) {
      const uint8_t* k = blk + off + 2;
      home[{name, std::vector<uint8_t>(k, k + gl::keyLength(k))}] = b;
    }
  }
  Nodes all = nodesOf(sound);
  std::mt19937 rng(99);
  gl::RepairOptions o;
  o.orphans = true;
  for (int round = 0; round < 150; round++) {
    Image img = sound;
    uint16_t hit = static_cast<uint16_t>(rng() % blocks);
    int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; i++) block(img, hit)[rng() % 768] = static_cast<uint8_t>(rng());
    gl::RepairReport rep;
    Image out = gl::repairGlobalFile(img, o, rep);
    if (hit == 0) continue;  // the map and the directory pointer: anything may go
    ASSERT_TRUE(rep.ok) << "block " << hit;
    ASSERT_TRUE(faults(out).empty()) << "block " << hit;
    Nodes got = nodesOf(out);
    for (auto& [where, b] : home) {
      if (b == hit) continue;
      auto& [g, k] = where;
      ASSERT_TRUE(got[g].count(k)) << "round " << round << ": a node of block " << b << " was lost (hit " << hit << ")";
      EXPECT_EQ(got[g][k], all[g][k]);
    }
  }
}

// A file left with the change mark by an earlier version (a run killed
// after writing some blocks back) is read but never written: stores raise
// 39 and the file stays as it is until repair makes a new one.
TEST(Repair, AFileWithTheChangeMarkIsReadOnlyUntilRepaired) {
  Image img = makeFile("S ^G(1)=1\n");
  ASSERT_TRUE(faults(img).empty());
  img[3] = 'C';
  img[4] = 'M';
  ASSERT_EQ(faults(img).size(), 1u);
  EXPECT_NE(faults(img)[0].find("not closed after its last changes"), std::string::npos);
  TestHost host;
  std::string bytes(img.begin(), img.end());
  host.writeFile(2, "GLOBALS.DAT", bytes);
  host.type("S ^G(2)=2\nW ^G(1)\nK ^G(1)\n");
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  EXPECT_EQ(runInterpreter(*m, host, cfg), 0) << host.out;
  EXPECT_NE(host.out.find(">W ^G(1)\r\n1\r\n"), std::string::npos) << host.out;
  size_t errors = 0;
  for (size_t at = host.out.find("ERR: 39"); at != std::string::npos; at = host.out.find("ERR: 39", at + 1)) errors++;
  EXPECT_EQ(errors, 2u) << "the SET and the KILL\n" << host.out;
  EXPECT_EQ(host.readFile(2, "GLOBALS.DAT"), bytes);
  gl::RepairReport rep;
  Nodes got = repaired(img, rep);
  EXPECT_EQ(got["G"].size(), 1u);
}

// ---- the tool ---------------------------------------------------------------

const std::string kGdb = std::string(TESSERA_BINARY_DIR) + "/bin/tessera-gdb";

int gdb(const std::string& args, std::string* out = nullptr) {
  FILE* f = popen((kGdb + " " + args + " 2>&1").c_str(), "r");
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  int st = pclose(f);
  if (out) *out = s;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(RepairTool, WritesANewFileAndTheOriginalOnlyWhenAsked) {
  if (!fs::exists(kGdb)) GTEST_SKIP() << "tessera-gdb is not built yet";
  fs::path dir = fs::temp_directory_path() / ("tessera-repair-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Image img = makeFile(kTwoGlobals);
  std::memset(block(img, firstRoot(img)) + gl::kTEntries, 0x55, 10);
  fs::path file = dir / "GLOBALS.DAT";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), img.size());
  std::string damaged = readAll(file), out;

  EXPECT_EQ(gdb("check " + file.string(), &out), 1) << out;
  EXPECT_EQ(gdb("repair " + file.string(), &out), 0) << out;
  EXPECT_NE(out.find("not kept: "), std::string::npos) << out;
  EXPECT_EQ(readAll(file), damaged);
  fs::path rep = dir / "GLOBALS.DAT.repaired";
  EXPECT_EQ(gdb("check " + rep.string(), &out), 0) << out;
  // An existing output is never overwritten.
  std::string first = readAll(rep);
  EXPECT_EQ(gdb("repair " + file.string(), &out), 1) << out;
  EXPECT_EQ(readAll(rep), first);
  EXPECT_EQ(gdb("repair " + file.string() + " --out " + file.string(), &out), 1) << out;
  EXPECT_EQ(readAll(file), damaged);

  // In place: the original goes to GLOBALS.DAT.bak first.
  EXPECT_EQ(gdb("repair " + file.string() + " --in-place", &out), 0) << out;
  EXPECT_EQ(readAll(dir / "GLOBALS.DAT.bak"), damaged);
  EXPECT_EQ(readAll(file), first);
  EXPECT_EQ(gdb("check " + file.string(), &out), 0) << out;
  // A second in-place repair keeps the first backup.
  EXPECT_EQ(gdb("repair " + file.string() + " --in-place", &out), 0) << out;
  EXPECT_EQ(readAll(dir / "GLOBALS.DAT.bak"), damaged);
  EXPECT_EQ(readAll(dir / "GLOBALS.DAT.bak1"), first);
  EXPECT_EQ(gdb("repair", &out), 2);
  EXPECT_EQ(gdb("repair " + (dir / "NONE.DAT").string(), &out), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessera
