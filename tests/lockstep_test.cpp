// Every transcript case, every kept fuzz input and every benchmark program
// runs twice, in reference mode and as usual, and the two runs must agree at
// the start of every line and at the end: partition, interpreter state,
// screen, files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/fuzz_support.h"
#include "../fuzz/fuzz_targets.h"
#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "globals/file_create.h"
#include "support/lockstep.h"
#include "support/transcript.h"
#include "tools/config_fields.h"

namespace tessera::testing {
namespace {

namespace fs = std::filesystem;

// The bytes of a host file.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A host whose run ends after a large but bounded amount of work.
fuzz::BoundedHost boundedHost() { return fuzz::BoundedHost(20'000'000, 4u << 20); }

// Runs the interpreter on `host` with config block `cfg` under `rec`.
void runRecorded(Recorder& rec, TestHost& host, const uint8_t* cfg) {
  auto m = std::make_unique<Machine>();
  rec.attach(*m);
  int status = runInterpreter(*m, host, cfg);
  rec.finish(*m, host, status);
}

// ---- transcript cases ------------------------------------------------------

// The drive and name of a workspace path: "B/D.TXT" is D.TXT on drive B.
std::pair<int, std::string> driveAndName(const std::string& path) {
  if (path.size() > 2 && path[1] == '/') return {path[0] - 'A', path.substr(2)};
  return {2, path};
}

class TranscriptLockstep : public ::testing::TestWithParam<transcript::Case> {};

TEST_P(TranscriptLockstep, BothEnginesAgree) {
  const transcript::Case& c = GetParam();
  ASSERT_EQ(c.error, "");
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  for (const std::string& patch : c.config) {
    size_t eq = patch.find('=');
    std::string error;
    ASSERT_TRUE(tools::setField(cfg, patch.substr(0, eq), patch.substr(eq + 1), error)) << error;
  }
  std::string errors = slurp(fs::path(TESSERA_BINARY_DIR) / "bin" / "ERRORS.DAT");
  auto run = [&](Recorder& rec) {
    fuzz::BoundedHost host = boundedHost();
    if (c.errorsFile) host.writeFile(2, "ERRORS.DAT", errors);
    for (const transcript::FileSpec& f : c.before) {
      auto [drive, name] = driveAndName(f.path);
      host.writeFile(drive, name, f.bytes);
    }
    host.type(c.input);
    runRecorded(rec, host, cfg);
  };
  EXPECT_EQ(lockstep(run), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptLockstep,
                         ::testing::ValuesIn(transcript::loadTranscripts(TESSERA_SOURCE_DIR "/tests/transcripts")),
                         [](const auto& info) { return info.param.id; });

// ---- kept fuzz inputs --------------------------------------------------------

// Hands the recorder every machine a fuzz target makes.
struct ObserveInto : fuzz::RunObserver {
  explicit ObserveInto(Recorder& r) : rec(r) {}
  void prepare(Machine& m) override { rec.attach(m); }
  void finished(Machine& m, Host& host, int status) override { rec.finish(m, host, status); }
  Recorder& rec;
};

// Every kept input of one fuzz target, through that target.
void replayInLockstep(const std::string& name, std::string (*target)(const uint8_t*, size_t)) {
  int files = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = fs::path(TESSERA_SOURCE_DIR) / "fuzz" / kind / name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::string bytes = slurp(e.path());
      auto run = [&](Recorder& rec) {
        ObserveInto observe(rec);
        fuzz::runObserver = &observe;
        target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        fuzz::runObserver = nullptr;
      };
      EXPECT_EQ(lockstep(run), "") << e.path();
      files++;
    }
  }
  EXPECT_GT(files, 0) << "no kept inputs for " << name;
}

TEST(FuzzLockstep, DirectLines) { replayInLockstep("direct_lines", fuzz::directLines); }
TEST(FuzzLockstep, RoutineFiles) { replayInLockstep("routine_file", fuzz::routineFile); }
TEST(FuzzLockstep, GlobalFiles) { replayInLockstep("global_file", fuzz::globalFile); }

// ---- benchmark programs --------------------------------------------------------

// A routine as DOS text: CR LF lines, Ctrl-Z, padded to 128-byte records.
std::string dosText(const std::string& source, int reps) {
  std::string text;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    for (size_t at; (at = line.find("@R@")) != std::string::npos;) line.replace(at, 3, std::to_string(reps));
    text += line + "\r\n";
  }
  text += '\x1a';
  text.resize((text.size() + 127) / 128 * 128, '\x1a');
  return text;
}

// The benchmark programs (bench/programs/*.m but the helper routines).
std::vector<std::string> benchPrograms() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "bench" / "programs")) {
    std::string stem = e.path().stem().string();
    if (e.path().extension() == ".m" && stem != "BCALLS") names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BenchLockstep : public ::testing::TestWithParam<std::string> {};

TEST_P(BenchLockstep, BothEnginesAgree) {
  fs::path dir = fs::path(TESSERA_SOURCE_DIR) / "bench" / "programs";
  std::string tm = dosText(slurp(dir / (GetParam() + ".m")), 2);
  std::string bcalls = dosText(slurp(dir / "BCALLS.m"), 2);
  std::string errors = slurp(fs::path(TESSERA_BINARY_DIR) / "bin" / "ERRORS.DAT");
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(2000, img);
  auto run = [&](Recorder& rec) {
    fuzz::BoundedHost host = boundedHost();
    host.writeFile(2, "ERRORS.DAT", errors);
    host.writeFile(2, "TM.MMP", tm);
    host.writeFile(2, "BCALLS.MMP", bcalls);
    host.writeFile(2, "GLOBALS.DAT", std::string(img.begin(), img.end()));
    runRecorded(rec, host, builtinConfig());
  };
  EXPECT_EQ(lockstep(run), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, BenchLockstep, ::testing::ValuesIn(benchPrograms()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace tessera::testing
