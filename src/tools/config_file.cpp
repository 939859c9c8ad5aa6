// Locating the config block in an executable file and writing it back.
#include "tools/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/config_block.h"

namespace tessera::tools {

namespace {
// Every offset at which the marker starts in `data`.
std::vector<size_t> findMarkers(const std::vector<uint8_t>& data) {
  std::vector<size_t> found;
  const uint8_t* m = reinterpret_cast<const uint8_t*>(kConfigMarker);
  auto it = data.begin();
  while (true) {
    it = std::search(it, data.end(), m, m + kConfigMarkerLen);
    if (it == data.end()) break;
    found.push_back(static_cast<size_t>(it - data.begin()));
    ++it;
  }
  return found;
}
}  // namespace

// Reads the file and locates the block behind its marker.
bool loadConfig(const std::string& path, ConfigFile& cfg, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<size_t> found = findMarkers(data);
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
  int fd = ::open(cfg.path.c_str(), O_WRONLY);
  if (fd < 0) {
    error = "cannot open " + cfg.path + " for writing: " + std::strerror(errno);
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
