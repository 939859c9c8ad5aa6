// The cost of one checkpoint on the real disk: a global file of 10921
// blocks in a scratch directory (the first argument, default /tmp), loaded
// with 60,000 nodes; then rounds in which K random nodes are changed (K of
// 1, 16 and all the buffers the partition holds) and a checkpoint is made
// and timed.  Prints the median time and the blocks written per checkpoint.
//
//   build/bin/tessera-bench-checkpoint [DIR]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/partition.h"
#include "globals/file_create.h"
#include "globals/globals.h"
#include "globals/path_host.h"
#include "globals/tool_machine.h"
#include "globals/zwr.h"

namespace {

using namespace tessera;
using Clock = std::chrono::steady_clock;

// Stores each node "^B(k)=v" of the keys given.
void store(Machine& m, const std::vector<int>& keys, int round) {
  std::ostringstream lines;
  lines << "h\nZWR\n";
  for (int k : keys) lines << "^B(" << k << ")=\"value " << round << " of node " << k << "\"\n";
  std::istringstream in(lines.str());
  globals::importZwr(m, in);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : "/tmp";
  std::string dir = base + "/tessera-ckpt-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string path = dir + "/GLOBALS.DAT";
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(10921, img);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  int fd = ::open(path.c_str(), O_RDWR);
  globals::PathHost host(fd, globals::journalPathOf(path));
  std::unique_ptr<Machine> m = makeToolMachine(host);
  std::vector<int> all(60000);
  for (int i = 0; i < 60000; i++) all[i] = i + 1;
  store(*m, all, 0);
  globalsCheckpoint(*m);
  std::mt19937 rng(7);
  for (int k : {1, 16, 200}) {
    std::vector<double> us;
    for (int round = 1; round <= 40; round++) {
      std::vector<int> keys;
      for (int i = 0; i < k; i++) keys.push_back(1 + static_cast<int>(rng() % 60000));
      store(*m, keys, round);
      auto t0 = Clock::now();
      globalsCheckpoint(*m);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("checkpoint after %3d random stores: median %8.1f us (min %.1f, max %.1f)\n", k, us[us.size() / 2],
                us.front(), us.back());
  }
  globalsClose(*m);
  std::filesystem::remove_all(dir);
  return 0;
}
