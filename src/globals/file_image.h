// A global file held in memory: as a Host whose one file, on every drive,
// is GLOBALS.DAT (so that the interpreter's own global code can build a
// file in memory), and as a block source for the checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "globals/checker.h"
#include "host/quiet_host.h"

namespace tessera::globals {

// Reads block b of an image as the interpreter reads a file: false when
// fewer than six records' worth of it exist (a short last record is
// padded with zeros).
bool readImageBlock(const std::vector<uint8_t>& image, uint16_t b, uint8_t* out);

class ImageBlockSource : public BlockSource {
 public:
  explicit ImageBlockSource(const std::vector<uint8_t>& image) : image_(image) {}
  bool read(uint16_t b, uint8_t* out) override { return readImageBlock(image_, b, out); }

 private:
  const std::vector<uint8_t>& image_;
};

// A host with no console, printer, serial line or clock of its own, whose
// only file is the image.
class ImageHost : public QuietHost {
 public:
  explicit ImageHost(std::vector<uint8_t>& image) : image_(image) {}

  bool keyWaiting() override { return true; }

  int fileOpen(int drive, const std::string& name) override;
  int fileCreate(int, const std::string&) override { return -1; }
  int64_t fileRead(int h, uint64_t offset, uint8_t* buf, uint32_t n) override;
  bool fileWrite(int h, uint64_t offset, const uint8_t* buf, uint32_t n) override;
  int64_t fileSize(int h) override { return h == 0 ? static_cast<int64_t>(image_.size()) : -1; }
  bool fileTruncate(int, uint64_t) override { return false; }
  void fileSync(int) override {}
  void fileClose(int) override { open_ = false; }
  bool fileDelete(int, const std::string&) override { return false; }
  bool fileExists(int, const std::string& name) override;
  std::vector<std::string> listFiles(int) override { return {"GLOBALS.DAT"}; }


 private:
  std::vector<uint8_t>& image_;
  bool open_ = false;
};

}  // namespace tessera::globals
