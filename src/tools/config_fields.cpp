// Showing and setting the fields of the config block (see config_fields.h).
#include "tools/config_fields.h"

#include <cstring>

#include "tools/escapes.h"

namespace tessera::tools {

namespace {

// Reads a decimal number of at most 9 digits; false when `text` is not one.
bool parseNumber(const std::string& text, uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

// The config block offset of a drive field, or -1.
int driveOffset(const std::string& name) {
  if (name == "globals-drive") return kCfgGlobalsDrive;
  if (name == "routine-drive") return kCfgRoutineDrive;
  if (name == "error-drive") return kCfgErrorDrive;
  return -1;
}

// A drive byte in its printed form.
std::string showDrive(uint8_t d) {
  if (d == kCurrentDrive) return "current";
  if (d < 26) return std::string(1, static_cast<char>('A' + d));
  return "invalid byte " + std::to_string(d);
}

// Parses a drive: a letter (either case) or "current".
bool parseDrive(const std::string& value, uint8_t& out, std::string& error) {
  if (value == "current") {
    out = kCurrentDrive;
    return true;
  }
  if (value.size() == 1) {
    char c = value[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') {
      out = static_cast<uint8_t>(c - 'A');
      return true;
    }
  }
  error = "'" + value + "' is not a drive: give a letter A..Z or current";
  return false;
}

// The start-up line: at most 254 characters, then CR, zeros to the end.
bool setStartupLine(uint8_t* block, const std::string& value, std::string& error) {
  std::string line;
  if (!unescapeBytes(value, line, error)) return false;
  if (line.size() > kMaxStartupLine) {
    error = std::to_string(line.size()) + " characters, at most " +
            std::to_string(kMaxStartupLine) + " allowed";
    return false;
  }
  if (line.find('\r') != std::string::npos) {
    error = "the line may not hold a CR (it ends the line)";
    return false;
  }
  uint8_t* buf = block + kCfgConsoleLine;
  std::memset(buf, 0, kConfigSize - kCfgConsoleLine);
  std::memcpy(buf, line.data(), line.size());
  buf[line.size()] = 13;
  block[kCfgStartupLen] = static_cast<uint8_t>(line.size());
  return true;
}

// The screen-clear sequence: at most 19 bytes, zero-padded.
bool setClearSequence(uint8_t* block, const std::string& value, std::string& error) {
  std::string seq;
  if (!unescapeBytes(value, seq, error)) return false;
  if (seq.size() > static_cast<size_t>(kCfgClearMax)) {
    error = std::to_string(seq.size()) + " bytes, at most " +
            std::to_string(kCfgClearMax) + " allowed";
    return false;
  }
  std::memset(block + kCfgClearSeq, 0, kCfgClearMax);
  std::memcpy(block + kCfgClearSeq, seq.data(), seq.size());
  block[kCfgClearLen] = static_cast<uint8_t>(seq.size());
  return true;
}

// The routine-area size: small enough that the partition layout still fits.
bool setRoutineArea(uint8_t* block, const std::string& value, std::string& error) {
  uint32_t r = 0;
  if (!parseNumber(value, r)) {
    error = "'" + value + "' is not a number of bytes";
    return false;
  }
  if (r > kMaxRoutineArea) {
    error = std::to_string(r) + " bytes leaves the storage pool less than " +
            std::to_string(kMinFreeBlock) + " free bytes; at most " +
            std::to_string(kMaxRoutineArea) + " allowed";
    return false;
  }
  block[kCfgRoutineSize] = static_cast<uint8_t>(r & 0xFF);
  block[kCfgRoutineSize + 1] = static_cast<uint8_t>(r >> 8);
  return true;
}

// The start-up flag: one byte.
bool setStartupFlag(uint8_t* block, const std::string& value, std::string& error) {
  uint32_t f = 0;
  if (!parseNumber(value, f) || f > 255) {
    error = "'" + value + "' is not a number from 0 to 255";
    return false;
  }
  block[kCfgStartupFlag] = static_cast<uint8_t>(f);
  return true;
}

}  // namespace

// The value of one field in its printed form.
std::string showField(const uint8_t* block, const std::string& name) {
  if (name == "startup-flag") return std::to_string(block[kCfgStartupFlag]);
  if (name == "startup-line") {
    size_t n = block[kCfgStartupLen];
    if (n > static_cast<size_t>(kConfigSize - kCfgConsoleLine)) n = kConfigSize - kCfgConsoleLine;
    return escapeBytes(std::string(reinterpret_cast<const char*>(block + kCfgConsoleLine), n));
  }
  if (name == "routine-area")
    return std::to_string(block[kCfgRoutineSize] | (block[kCfgRoutineSize + 1] << 8));
  if (int off = driveOffset(name); off >= 0) return showDrive(block[off]);
  if (name == "clear-sequence") {
    size_t n = block[kCfgClearLen];
    if (n > static_cast<size_t>(kCfgClearMax)) n = kCfgClearMax;
    return escapeBytes(std::string(reinterpret_cast<const char*>(block + kCfgClearSeq), n));
  }
  return "";
}

// Sets one field from its value; the block is unchanged on failure.
bool setField(uint8_t* block, const std::string& name, const std::string& value,
              std::string& error) {
  if (name == "startup-flag") return setStartupFlag(block, value, error);
  if (name == "startup-line") return setStartupLine(block, value, error);
  if (name == "routine-area") return setRoutineArea(block, value, error);
  if (name == "clear-sequence") return setClearSequence(block, value, error);
  if (int off = driveOffset(name); off >= 0) {
    uint8_t d = 0;
    if (!parseDrive(value, d, error)) return false;
    block[off] = d;
    return true;
  }
  error = "unknown field (fields are:";
  for (const char* f : kFieldNames) error += std::string(" ") + f;
  error += ")";
  return false;
}

}  // namespace tessera::tools
