// The lockstep comparison of a reference run and a usual run.
#include "support/lockstep.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/partition.h"
#include "engine/decoded.h"
#include "globals/block_cache.h"
#include "host/test_host.h"

namespace tessera::testing {

namespace {

namespace fs = std::filesystem;

// Appends the bytes of v.
template <typename T>
void put(std::vector<uint8_t>& out, const T& v) {
  // Copies the value as it lies in memory, in the byte order of the host. Padding inside T would
  // be copied too and could make equal states look different.
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// 64-bit FNV-1a over bytes, eight at a time.
uint64_t hashOf(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ULL;
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    // Copied rather than read through a cast pointer, which would break the alignment and aliasing
    // rules.
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    h = (h ^ w) * 1099511628211ULL;
    // Multiplication carries a change only towards the higher bits; the shift brings it back down
    // to the lower ones.
    h ^= h >> 29;
  }
  for (; i < b.size(); ++i) h = (h ^ b[i]) * 1099511628211ULL;
  return h;
}

// Every file under dir, by its path relative to dir.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // A missing directory gives an empty map, and an error on the way ends the walk with the files
  // read so far. Directories themselves are not recorded, so an empty one goes unnoticed.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // Relative paths let two runs with different workspaces be compared.
    files[fs::relative(it->path(), dir).string()] = s.str();
  }
  return files;
}

// The names of the fields after the partition in stateBytes, with their sizes.
struct Field {
  const char* name;
  size_t size;
};

// Where the byte at `at` of stateBytes lies, as a readable place.
std::string placeOf(const Machine& sample, size_t at) {
  char buf[96];
  if (at < kPartitionTop) {
    std::snprintf(buf, sizeof buf, "partition byte %04zX", at);
    return buf;
  }
  // Counts from the first put() in stateBytes; the field is found by adding up the sizes in that
  // order.
  std::snprintf(buf, sizeof buf, "interpreter field byte %zu", at - kPartitionTop);
  return buf;
}

// The first place where two state byte strings differ.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: reference %02X, usual %02X", placeOf(Machine{}, i).c_str(), a[i], b[i]);
    return buf;
  }
  // Equal states are possible here, because noteLine also mixes the screen length into the hash:
  // the runs may have parted in their output alone.
  return a.size() == b.size() ? "no byte differs" : "state sizes differ";
}

// One run of `run` in the given mode.
Recorder runOnce(const Run& run, bool reference, long captureAt) {
  // The machine holds a pointer to this recorder during the run, so the run has to call finish()
  // before it returns.
  Recorder rec(reference, captureAt);
  run(rec);
  return rec;
}

// A short view of where two strings part.
std::string partOf(const std::string& what, const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Shows up to 40 bytes before the difference: one at byte 100 gives bytes 60 to 139. When one
  // string is the start of the other, i is the shorter length, so substr stays in range.
  size_t from = i > 40 ? i - 40 : 0;
  std::ostringstream s;
  s << what << " differs at byte " << i << ": reference \"" << a.substr(from, 80) << "\", usual \""
    << b.substr(from, 80) << "\"";
  return s.str();
}

}  // namespace

std::vector<uint8_t> stateBytes(const Machine& m) {
  std::vector<uint8_t> out(m.mem, m.mem + kPartitionTop);
  // Works on the copy, so the machine is not changed. The stack grows upwards, and a vsp outside
  // the stack area masks nothing.
  if (m.vsp >= kStackArea && m.vsp < kStackEnd) std::memset(out.data() + m.vsp, 0, kStackEnd - m.vsp);
  // What a block buffer's state remembers about its bytes (checked, order
  // known) is forgotten by the reference run: only the dirty bit counts.
  uint16_t head = m.cacheHead;
  if (head != 0) {
    // Ends the walk after 200 buffers in case the ring never leads back to its head. The links are
    // read from the machine and the bits cleared in the copy.
    int guard = 0;
    for (uint16_t d = m.word(head + globals::kBufNext); d != head && guard < 200;
         d = m.word(static_cast<uint16_t>(d + globals::kBufNext)), ++guard)
      out[static_cast<uint16_t>(d + globals::kBufDirty)] &= static_cast<uint8_t>(~globals::kStateRemembered);
  }
  put(out, m.tp);
  put(out, m.cc);
  put(out, m.vsp);
  put(out, m.msp);
  put(out, m.curLine);
  put(out, m.context);
  put(out, m.status);
  put(out, m.skip);
  put(out, m.forScope);
  put(out, m.indKind);
  put(out, m.doDepth);
  put(out, m.xDepth);
  put(out, m.startupFlag);
  put(out, m.linePositioned);
  // Only the counted bytes of the label are the label.
  uint8_t label[9] = {0};
  // Limited to 8 so that a larger count cannot run past the local array. With a count of 3, the
  // last five bytes stay zero whatever curLabel holds there.
  label[0] = m.curLabel[0] > 8 ? 8 : m.curLabel[0];
  std::memcpy(label + 1, m.curLabel + 1, label[0]);
  put(out, label);
  put(out, m.lineOffset);
  put(out, m.test);
  put(out, m.breakRequest);
  put(out, m.breakDepth);
  put(out, m.trapArmed);
  put(out, m.nakedLen);
  put(out, m.io);
  put(out, m.selected);
  for (const Device& d : m.dev) {
    put(out, d.flags);
    put(out, d.x);
    put(out, d.y);
    put(out, d.bufPos);
    put(out, d.count);
    put(out, d.record);
  }
  put(out, m.seed);
  put(out, m.level);
  put(out, m.frameCount);
  // Frames above frameCount hold leftovers and are passed over. The count itself is put first, so
  // runs at different depths already differ there.
  for (int i = 0; i < m.frameCount && i < Machine::kMaxFrames; ++i) {
    put(out, m.frameTop[i]);
    put(out, m.frameKind[i]);
    put(out, m.frameInRoutine[i]);
  }
  put(out, m.lineCopy);
  put(out, m.sym.count);
  put(out, m.sym.indexStart);
  put(out, m.rt.current);
  put(out, m.rt.textStart);
  put(out, m.rt.textEnd);
  put(out, m.rt.editPtr);
  put(out, m.rt.pinned);
  put(out, m.gf.open);
  put(out, m.gf.freeCount);
  return out;
}

void Recorder::attach(Machine& m) {
  m.reference = reference_;
  // The lambda captures nothing, so the recorder reaches it through lineHookData. That pointer
  // means the recorder must not move while the hook is set.
  m.lineHook = [](Machine& mm, void* self) { static_cast<Recorder*>(self)->noteLine(mm); };
  m.lineHookData = this;
}

void Recorder::noteLine(Machine& m) {
  std::vector<uint8_t> s = stateBytes(m);
  // Tested before the hash is added, so the size is the index of this line, counted from 0. A
  // captureAt_ of -1 never matches.
  if (static_cast<long>(trace.lines.size()) == captureAt_) captured = s;
  uint64_t h = hashOf(s);
  // Mixing in the output length makes runs part at the first line after one printed more than the
  // other, even when their states agree.
  if (auto* t = dynamic_cast<TestHost*>(m.host)) h ^= t->out.size() * 0x9E3779B97F4A7C15ULL;
  trace.lines.push_back(h);
}

void Recorder::finish(Machine& m, Host& host, int status) {
  m.lineHook = nullptr;
  trace.status = status;
  trace.decodedRuns = engine::decodedRuns(m);
  trace.decodedBodies = engine::decodedBodies(m);
  trace.decodedLines = engine::decodedLines(m);
  // The final state counts as one more entry after the last line, so a difference that only shows
  // at the end can be captured by index too.
  if (static_cast<long>(trace.lines.size()) == captureAt_) captured = stateBytes(m);
  trace.lines.push_back(hashOf(stateBytes(m)));
  // With another kind of host the output strings and the file map stay empty.
  if (auto* t = dynamic_cast<TestHost*>(&host)) {
    trace.screen = t->out;
    trace.printer = t->printer;
    trace.serial = t->serialOut;
    trace.files = filesUnder(t->dir());
  }
}

std::string lockstep(const Run& run, uint64_t* decodedRuns, uint64_t* decodedBodies, uint64_t* decodedLines) {
  // Neither run captures a state here, as only hashes are needed until a difference is found.
  Recorder ref = runOnce(run, true, -1);
  Recorder usual = runOnce(run, false, -1);
  if (decodedRuns) *decodedRuns = usual.trace.decodedRuns;
  if (decodedBodies) *decodedBodies = usual.trace.decodedBodies;
  if (decodedLines) *decodedLines = usual.trace.decodedLines;
  const RunTrace &a = ref.trace, &b = usual.trace;
  size_t n = a.lines.size() < b.lines.size() ? a.lines.size() : b.lines.size();
  for (size_t i = 0; i < n; ++i) {
    if (a.lines[i] == b.lines[i]) continue;
    // Run both again to that line to show the first differing byte.
    Recorder ra = runOnce(run, true, static_cast<long>(i));
    Recorder rb = runOnce(run, false, static_cast<long>(i));
    std::ostringstream s;
    s << "the runs part at line " << i << " of " << a.lines.size() << ": "
      << firstDifference(ra.captured, rb.captured) << "; the end of the usual run's screen: \""
      << rb.trace.screen.substr(rb.trace.screen.size() > 200 ? rb.trace.screen.size() - 200 : 0) << "\"";
    return s.str();
  }
  // Reached only when all shared entries agree, so one run simply went on longer.
  if (a.lines.size() != b.lines.size()) {
    std::ostringstream s;
    s << "the reference run started " << a.lines.size() << " lines, the usual run " << b.lines.size();
    return s.str();
  }
  // Line hashes cover only the screen's length, so different text of equal length is found here.
  if (a.screen != b.screen) return partOf("the screen", a.screen, b.screen);
  if (a.printer != b.printer) return partOf("the printer output", a.printer, b.printer);
  if (a.serial != b.serial) return partOf("the serial output", a.serial, b.serial);
  if (a.status != b.status) return "the exit status differs";
  if (a.files != b.files) {
    for (const auto& [path, bytes] : a.files) {
      auto it = b.files.find(path);
      if (it == b.files.end()) return "file " + path + " is missing from the usual run";
      if (it->second != bytes) return partOf("file " + path, bytes, it->second);
    }
    // Every file of the reference run was found with equal bytes, so the maps can differ only by
    // an extra file in the usual run.
    return "the usual run left a file the reference run did not";
  }
  return "";
}

}  // namespace tessera::testing
