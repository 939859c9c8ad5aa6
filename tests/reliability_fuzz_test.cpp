// Every input kept for the fuzz targets (the seed corpora and the inputs of
// past findings, fuzz/corpus and fuzz/regressions) runs through its target
// here too, so that the ordinary and the sanitizer builds hold each finding
// fixed.  The targets are compiled into this test from fuzz/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/fuzz_support.cpp"
#include "../fuzz/target_direct_lines.cpp"
#include "../fuzz/target_global_file.cpp"
#include "../fuzz/target_routine_file.cpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;

using Target = std::string (*)(const uint8_t*, size_t);

// Runs every file of fuzz/corpus/NAME and fuzz/regressions/NAME.
void replay(const std::string& name, Target target) {
  int files = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    fs::path dir = fs::path(TESSERA_SOURCE_DIR) / "fuzz" / kind / name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      std::string bytes = s.str();
      std::string fault = target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      EXPECT_EQ(fault, "") << e.path();
      files++;
    }
  }
  EXPECT_GT(files, 0) << "no kept inputs for " << name;
}

TEST(FuzzReplay, DirectLines) { replay("direct_lines", fuzz::directLines); }
TEST(FuzzReplay, GlobalFile) { replay("global_file", fuzz::globalFile); }
TEST(FuzzReplay, RoutineFile) { replay("routine_file", fuzz::routineFile); }

}  // namespace
}  // namespace tessera
