// Locating the config block in an executable file and writing it back.
#include "tools/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/config_block.h"
#include "tools/elf_ranges.h"
#include "tools/regular_file.h"

namespace tessera::tools {

namespace {
// Every offset at which the marker starts inside [from, to) of `data`.
void findMarkers(const std::vector<uint8_t>& data, size_t from, size_t to,
                 std::vector<size_t>& found) {
  const uint8_t* m = reinterpret_cast<const uint8_t*>(kConfigMarker);
  auto end = data.begin() + static_cast<long>(to);
  auto it = data.begin() + static_cast<long>(from);
  while (true) {
    it = std::search(it, end, m, m + kConfigMarkerLen);
    if (it == end) break;
    found.push_back(static_cast<size_t>(it - data.begin()));
    ++it;
  }
}
}  // namespace

// Reads the file and locates the block behind its marker.
bool loadConfig(const std::string& path, ConfigFile& cfg, std::string& error) {
  std::string why;
  int fd = openRegular(path, O_RDONLY, why);
  std::vector<uint8_t> data;
  if (fd < 0 || !readAllFrom(fd, data, why)) {
    if (fd >= 0) ::close(fd);
    error = "cannot read " + path + ": " + why;
    return false;
  }
  ::close(fd);
  // In an executable only the loaded sections count: debug information
  // holds further copies of the marker that are not the block.
  std::vector<std::pair<size_t, size_t>> ranges = loadedRanges(data);
  if (ranges.empty()) ranges.emplace_back(0, data.size());
  std::vector<size_t> found;
  for (const auto& [from, to] : ranges) findMarkers(data, from, to, found);
  if (found.empty()) {
    error = path + " holds no config block (its marker was not found)";
    return false;
  }
  if (found.size() > 1) {
    error = path + " holds the config block marker " + std::to_string(found.size()) +
            " times; refusing to guess which one is the block";
    return false;
  }
  size_t start = found[0] + kConfigMarkerLen;
  if (data.size() - start < static_cast<size_t>(kConfigSize)) {
    error = path + " ends inside its config block";
    return false;
  }
  cfg.path = path;
  cfg.offset = start;
  cfg.block.assign(data.begin() + static_cast<long>(start),
                   data.begin() + static_cast<long>(start + kConfigSize));
  return true;
}

// Writes the block back over its own 361 bytes.
bool storeConfig(const ConfigFile& cfg, const std::vector<uint8_t>& block,
                 std::string& error) {
  std::string why;
  int fd = openRegular(cfg.path, O_WRONLY, why);
  if (fd < 0) {
    error = "cannot open " + cfg.path + " for writing: " + why;
    return false;
  }
  ssize_t n = ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(cfg.offset));
  int saved = errno;
  bool closed = ::close(fd) == 0;
  if (n != static_cast<ssize_t>(block.size()) || !closed) {
    error = "cannot write " + cfg.path + ": " +
            std::strerror(n < 0 ? saved : (closed ? EIO : errno));
    return false;
  }
  return true;
}

}  // namespace tessera::tools
