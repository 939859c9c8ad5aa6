// The in-memory global file.
#include "globals/file_image.h"

#include <cstring>

#include "globals/block_format.h"
#include "host/dos_names.h"

namespace tessera::globals {

bool readImageBlock(const std::vector<uint8_t>& image, uint16_t b, uint8_t* out) {
  size_t at = static_cast<size_t>(b) * kBlockSize;
  // Testing at against the size first keeps the unsigned subtraction below from wrapping.
  if (b > kMaxBlock || at >= image.size()) return false;
  size_t got = image.size() - at < kBlockSize ? image.size() - at : kBlockSize;
  if (got <= 5u * kRecordSize) return false;
  std::memcpy(out, image.data() + at, got);
  std::memset(out + got, 0, kBlockSize - got);
  return true;
}

bool ImageHost::fileExists(int, const std::string& name) { return dosUpperName(name) == "GLOBALS.DAT"; }

// The one handle, 0; a second open while the first is in use fails.
int ImageHost::fileOpen(int drive, const std::string& name) {
  // The drive makes no difference, and open_ stays set until fileClose(), so the file must be
  // closed before it can be opened again.
  if (!fileExists(drive, name) || open_) return -1;
  open_ = true;
  return 0;
}

int64_t ImageHost::fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) {
  if (h != 0 || !open_) return -1;
  // Reading at or past the end gives 0 bytes, while -1 is kept for a wrong or closed handle. A
  // read across the end is short: 200 bytes at offset 900 of a 1000-byte image give 100.
  if (offset >= image_.size()) return 0;
  uint64_t got = image_.size() - offset < n ? image_.size() - offset : n;
  std::memcpy(buf, image_.data() + offset, got);
  return static_cast<int64_t>(got);
}

// Writing past the end extends the image with zeros.
bool ImageHost::fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) {
  // The limit is the end of block kMaxBlock, so a bad offset cannot make the image grow without
  // bound.
  if (h != 0 || !open_ || offset + n > static_cast<uint64_t>(kMaxBlock + 1) * kBlockSize) return false;
  if (image_.size() < offset + n) image_.resize(offset + n, 0);
  std::memcpy(image_.data() + offset, buf, n);
  return true;
}

}  // namespace tessera::globals
