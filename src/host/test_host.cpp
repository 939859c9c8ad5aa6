// The scripted test host.
#include "host/test_host.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessera {

namespace {

// A fresh temporary directory.
std::string makeTempDir() {
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the X's in place, so tmpl
  // holds the real path afterwards; failure gives an empty string, which the destructor checks
  // before removing anything.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tessera-XXXXXX";
  if (!mkdtemp(tmpl.data())) return std::string();
  return tmpl;
}

// Appends the keys of `s`, arriving at time t, to q.
void appendTimed(std::deque<std::pair<int64_t, uint8_t>>& q, int64_t t, const std::string& s) {
  // Readers look only at the front of the queue, so times must not decrease: with the last key at
  // 500, keys asked for at 200 also arrive at 500.
  if (!q.empty() && q.back().first > t) t = q.back().first;  // keys stay in order
  for (char c : s) q.emplace_back(t, static_cast<uint8_t>(c));
}

}  // namespace

TestHost::TestHost(bool terminal) : terminalLike(terminal), dir_(makeTempDir()), files_(dir_) {}

TestHost::~TestHost() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void TestHost::type(const std::string& keys) { appendTimed(keys_, now, keys); }

void TestHost::typeAt(int64_t atMs, const std::string& keys) { appendTimed(keys_, atMs, keys); }

void TestHost::serialFeed(const std::string& bytes, int64_t atMs) {
  appendTimed(serialIn_, atMs < 0 ? now : atMs, bytes);
}

// Takes the next key; a pipe-like console turns LF and CR LF into CR.
int TestHost::takeKey() {
  for (;;) {
    if (keys_.empty()) return kKeyEof;
    // Taking a key moves the clock forward to its arrival, so callers that must not wait check the
    // time first.
    if (keys_.front().first > now) now = keys_.front().first;
    uint8_t c = keys_.front().second;
    keys_.pop_front();
    if (terminalLike) return c;
    // afterCr_ outlives the call, so CR LF split over two calls still gives one CR; the LF is
    // dropped when the next key is asked for.
    bool dropLf = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    if (dropLf) continue;
    return c == '\n' ? '\r' : c;
  }
}

int TestHost::pollKey() {
  if (!terminalLike || !keyDue()) return kNoKey;
  return takeKey();
}

int TestHost::waitKey(int64_t timeoutMs) {
  if (end) return kKeyEof;
  if (keys_.empty()) {
    // An endless wait on an empty script must report the end even with silentAtEnd, since no
    // timeout could finish it.
    if (!silentAtEnd || timeoutMs < 0) return kKeyEof;
    now += timeoutMs;
    return kNoKey;
  }
  // At now 100 with timeout 50, a key due at 150 is taken; one due at 151 leaves the clock at 150
  // and returns kNoKey.
  if (timeoutMs >= 0 && keys_.front().first > now + timeoutMs) {
    now += timeoutMs;
    return kNoKey;
  }
  int k = takeKey();
  if (k == kKeyEof && timeoutMs >= 0 && silentAtEnd) return kNoKey;  // only a dropped LF was left
  return k;
}

bool TestHost::keyWaiting() {
  if (keyDue() || keys_.empty() || end) return true;
  now += 1;  // a key will arrive: let the clock run towards it
  return false;
}

bool TestHost::serialReady() { return !serialIn_.empty() && serialIn_.front().first <= now; }

int TestHost::serialRead() {
  if (!serialReady()) return kNoKey;
  int c = serialIn_.front().second;
  serialIn_.pop_front();
  return c;
}

// ---- files ----

std::string TestHost::driveDir(int drive) {
  std::string p = files_.drivePath(drive);
  mkdir(p.c_str(), 0777);
  return p;
}

// The name is used as given, without 8.3 checks or upper-casing, so a test can place files under
// names the drives would not create.
void TestHost::writeFile(int drive, const std::string& name, const std::string& bytes) {
  std::ofstream f(driveDir(drive) + "/" + name, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A missing file also reads as an empty string; hostFileExists tells the two apart.
std::string TestHost::readFile(int drive, const std::string& name) const {
  std::ifstream f(files_.drivePath(drive) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TestHost::hostFileExists(int drive, const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat((files_.drivePath(drive) + "/" + name).c_str(), &st) == 0;
}

int TestHost::fileOpen(int drive, const std::string& name) {
  // The counter moves on every call, and only the call that reaches failOpenAt fails; later ones
  // go through again.
  if (++faults.opens == faults.failOpenAt) return -1;
  return files_.open(drive, name);
}

int TestHost::fileCreate(int drive, const std::string& name) {
  if (++faults.creates == faults.failCreateAt || faults.diskFull || faults.readOnly) return -1;
  return files_.create(drive, name);
}

int64_t TestHost::fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) {
  if (++faults.reads == faults.failReadAt) return -1;
  return files_.read(h, offset, buf, n);
}

bool TestHost::fileSyncData(int h) {
  ++faults.syncs;
  return faults.crashed || files_.syncData(h);
}

int TestHost::journalOpen(int drive, const std::string& name, bool create) {
  if (faults.crashed) create = false;  // a dead process makes no file
  // Only making a missing journal counts as a creation and can fail here; an existing one still
  // opens on a full or read-only disk.
  if (create && !files_.journalExists(drive, name) &&
      (++faults.journalCreates == faults.failJournalCreateAt || faults.diskFull || faults.readOnly))
    return -1;
  int h = files_.journalOpen(drive, name, create);
  if (h >= 0) {
    if (journalHandle_.size() <= static_cast<size_t>(h)) journalHandle_.resize(static_cast<size_t>(h) + 1);
    journalHandle_[static_cast<size_t>(h)] = true;
  }
  return h;
}

void TestHost::fileClose(int h) {
  // Handle numbers are reused, so the mark must go, or a later drive file would be counted as a
  // journal.
  if (h >= 0 && static_cast<size_t>(h) < journalHandle_.size()) journalHandle_[static_cast<size_t>(h)] = false;
  files_.close(h);
}

bool TestHost::fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) {
  bool journal = h >= 0 && static_cast<size_t>(h) < journalHandle_.size() && journalHandle_[static_cast<size_t>(h)];
  int nth = journal ? ++faults.journalWrites : ++faults.writes;
  // crashAtWrite counts both kinds together: after two file writes and one journal write, a value
  // of 3 loses that third write and all later ones, while the caller still sees success.
  if (faults.writes + faults.journalWrites == faults.crashAtWrite) faults.crashed = true;
  if (faults.crashed) return true;
  if (nth == (journal ? faults.failJournalWriteAt : faults.failWriteAt) || faults.readOnly) return false;
  if (faults.diskFull) {
    // A full disk still allows overwriting: in a 1024-byte file, 512 bytes at offset 512 succeed,
    // but 513 fail with nothing written.
    int64_t size = files_.size(h);
    if (size < 0 || offset + n > static_cast<uint64_t>(size)) return false;
  }
  return files_.write(h, offset, buf, n);
}

}  // namespace tessera
