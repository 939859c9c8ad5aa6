// kill -9 of the interpreter at random moments of piped loads: after each,
// the next open rolls the file back, check finds it sound, and it holds the
// load as it was after some completed line, no older than about a second
// before the kill.  Skipped while the programs are not built.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "support/piped_run.h"

namespace tessera {
namespace {

using namespace testing::piped;
using Clock = std::chrono::steady_clock;
using Nodes = std::map<std::string, std::string>;

// The workloads: line i of each stores ^S(i)=i first, so the highest ^S in
// a file tells how many lines it holds, then does its own work.
enum class Load { kSequential, kRandomKeys, kUpdates };

std::string lineOf(Load load, int i, Nodes* model) {
  std::string is = std::to_string(i);
  std::string line = "S ^S(" + is + ")=" + is;
  if (model) (*model)["^S(" + is + ")"] = is;
  auto set = [&](const std::string& ref, const std::string& value) {
    line += "," + ref + "=\"" + value + "\"";
    if (model) (*model)[ref] = "\"" + value + "\"";
  };
  switch (load) {
    case Load::kSequential:
      set("^L(" + is + ")", "sequential value " + is);
      break;
    case Load::kRandomKeys: {
      uint32_t k = (static_cast<uint32_t>(i) * 2654435761u) % 1000003u;
      set("^R(" + std::to_string(k) + ",\"k\")", "random " + is);
      break;
    }
    case Load::kUpdates:
      set("^U(" + std::to_string(i % 2000) + ")", "update " + is + " of a node that is stored again and again");
      if (i % 7 == 0) {
        std::string gone = "^U(" + std::to_string((i * 13) % 2000) + ")";
        line += " K " + gone;
        if (model) model->erase(gone);
      }
      break;
  }
  return line;
}

Nodes modelAfter(Load load, int j) {
  Nodes m;
  for (int i = 1; i <= j; i++) lineOf(load, i, &m);
  return m;
}

// The nodes of tessera-gdb export (which rolls the file back first).
bool exported(const Workspace& w, Nodes* out) {
  std::string text;
  if (w.gdb("export " + q(w.globals()), &text) != 0) return false;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    size_t eq = l.find(")=");
    if (!l.empty() && l[0] == '^' && eq != std::string::npos) (*out)[l.substr(0, eq + 1)] = l.substr(eq + 2);
  }
  return true;
}

// How many load lines the screen shows as finished: each echoed line but
// the last one may still run.
int finishedLines(const std::string& screen) {
  int n = 0;
  for (size_t at = screen.find(">S ^S("); at != std::string::npos; at = screen.find(">S ^S(", at + 1)) n++;
  return n > 0 ? n - 1 : 0;
}

TEST(Crash, KillNineAtRandomMomentsOfPipedLoads) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  signal(SIGPIPE, SIG_IGN);  // the loads write into pipes of killed processes
  std::mt19937 rng(20270102);
  const Load loads[] = {Load::kSequential, Load::kRandomKeys, Load::kUpdates};
  const int kRuns = 24;
  int rolledBack = 0, olderThanKill = 0;
  auto testStart = Clock::now();
  for (int run = 0; run < kRuns; run++) {
    Load load = loads[run % 3];
    // Every other load comes in bursts with pauses, as from a program that
    // computes what it sends: the interpreter then waits at the prompt.
    bool paced = (run / 3) % 2 == 1;
    int delayMs = 50 + static_cast<int>(rng() % 2150);
    SCOPED_TRACE("run " + std::to_string(run) + ", load " + std::to_string(run % 3) + (paced ? ", paced" : "") +
                 ", kill after " + std::to_string(delayMs) + " ms");
    Workspace w(8000);
    PipedRun r(w);
    // The load goes in from a thread while the screen is read here.
    std::atomic<bool> stop{false};
    int fd = r.inputFd();
    std::thread feeder([&] {
      std::string chunk;
      for (int i = 1; i <= 40000 && !stop; i++) {
        chunk += lineOf(load, i, nullptr) + "\n";
        if (chunk.size() > 8192 || (paced && i % 500 == 0)) {
          if (!writeAll(fd, chunk)) return;
          chunk.clear();
        }
        if (paced && i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
      writeAll(fd, chunk);
    });
    // The screen as it stood a second and a half before the kill.
    auto killAt = Clock::now() + std::chrono::milliseconds(delayMs);
    int finishedEarlier = 0;
    auto earlierAt = killAt - std::chrono::milliseconds(1500);
    while (Clock::now() < killAt) {
      r.waitFor("\x01never", 20);
      if (Clock::now() <= earlierAt) finishedEarlier = finishedLines(r.screen());
    }
    kill(r.pid(), SIGKILL);
    r.waitExit();
    stop = true;
    r.closeInput();
    feeder.join();
    int finished = finishedLines(r.screen());

    std::string out;
    int checkStatus = w.gdb("check " + q(w.globals()), &out);
    if (checkStatus != 0) {
      EXPECT_NE(out.find("recovery pending"), std::string::npos) << out;
      rolledBack++;
    }
    Nodes got;
    ASSERT_TRUE(exported(w, &got));
    EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 0) << out;
    int j = 0;
    for (const auto& [k, v] : got)
      if (k.rfind("^S(", 0) == 0) j = std::max(j, std::atoi(k.c_str() + 3));
    EXPECT_LE(j, finished + 1);
    EXPECT_GE(j, finishedEarlier) << "the file is older than a second and a half before the kill";
    EXPECT_EQ(got, modelAfter(load, j)) << "the file is the load after line " << j;
    olderThanKill += j < finished;
    if (HasFailure()) break;
  }
  EXPECT_GT(rolledBack, 0) << "no kill left a journal to roll back";
  EXPECT_GT(olderThanKill, 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - testStart).count(), 120);
}

// A journal that does not belong to its file (here: one for a larger
// file) is reported by check and stops every verb that would open the file;
// the file is never changed by it.
TEST(Crash, AJournalThatDoesNotBelongStopsTheTools) {
  if (!built()) GTEST_SKIP() << "the programs are not built yet";
  Workspace w(100);
  std::string journal = w.globals() + "-journal";
  {
    std::string head(32, '\0');
    std::memcpy(head.data(), "TSJRNL01", 8);  // a header whose check fails
    FILE* f = std::fopen(journal.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  uintmax_t size = w.globalsSize();
  struct Verb {
    const char* args;
    int status;
  } verbs[] = {{"check", 1}, {"recover", 1}, {"export", 1}, {"stats", 1}};
  for (const Verb& v : verbs) {
    SCOPED_TRACE(v.args);
    std::string out;
    EXPECT_EQ(w.gdb(std::string(v.args) + " " + q(w.globals()), &out), v.status) << out;
    EXPECT_NE(out.find("does not belong"), std::string::npos) << out;
  }
  EXPECT_EQ(w.globalsSize(), size);
  EXPECT_TRUE(fs::exists(journal));
  // Taken away by hand, the file is whole again.
  fs::remove(journal);
  std::string out;
  EXPECT_EQ(w.gdb("check " + q(w.globals()), &out), 0) << out;
}

}  // namespace
}  // namespace tessera
