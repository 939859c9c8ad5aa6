// tessera-config: shows or patches the config block of a Tessera executable.
//
//   tessera-config FILE                     prints every field, "name: value"
//   tessera-config FILE FIELD=VALUE ...     sets the fields, all or none
//
//   tessera-config --help | -h              the usage, on standard output
//
// Exit status: 0 done, 1 a bad file or value (nothing written), 2 bad usage
// (the usage on standard error).  FILE must be a regular file holding the
// block's marker exactly once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/config_fields.h"
#include "tools/config_file.h"

using namespace tessera::tools;

namespace {

// Prints the usage text to `out`.
void usage(FILE* out) {
  std::string text =
      "usage: tessera-config FILE                  show the config block\n"
      "       tessera-config FILE FIELD=VALUE ...  change fields in place\n"
      "       tessera-config --help                this text\n"
      "fields:\n"
      "  startup-flag=0..255     1 runs the start-up line, 0 shows the banner\n"
      "                          and the prompt\n"
      "  startup-line=TEXT       at most 254 characters\n"
      "  routine-area=BYTES      0.." + std::to_string(kMaxRoutineArea) + "\n"
      "  globals-drive=DRIVE     A..Z or current\n"
      "  routine-drive=DRIVE\n"
      "  error-drive=DRIVE\n"
      "  clear-sequence=BYTES    at most 19 bytes\n"
      "TEXT and BYTES: \\\\ backslash, \\e ESC, \\r CR, \\n LF, \\t TAB, "
      "\\xHH any byte\n";
  std::fputs(text.c_str(), out);
}

// Prints every field of the block.
int show(const ConfigFile& cfg) {
  for (const char* name : kFieldNames)
    std::printf("%s: %s\n", name, showField(cfg.block.data(), name).c_str());
  return 0;
}

// Applies every FIELD=VALUE to a copy of the block, then writes it once.
int patch(const ConfigFile& cfg, const std::vector<std::string>& args) {
  std::vector<uint8_t> block = cfg.block;
  for (const std::string& arg : args) {
    size_t eq = arg.find('=');  // there is one: main checked every argument
    std::string name = arg.substr(0, eq), error;
    if (!setField(block.data(), name, arg.substr(eq + 1), error)) {
      std::fprintf(stderr, "tessera-config: %s: %s; nothing changed\n", name.c_str(),
                   error.c_str());
      return 1;
    }
  }
  std::string error;
  if (!storeConfig(cfg, block, error)) {
    std::fprintf(stderr, "tessera-config: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    usage(stdout);
    return 0;
  }
  for (int i = 2; i < argc; i++) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq == nullptr || eq == argv[i]) {
      std::fprintf(stderr, "tessera-config: '%s' is not FIELD=VALUE\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  ConfigFile cfg;
  std::string error;
  if (!loadConfig(first, cfg, error)) {
    std::fprintf(stderr, "tessera-config: %s\n", error.c_str());
    return 1;
  }
  if (argc == 2) return show(cfg);
  return patch(cfg, std::vector<std::string>(argv + 2, argv + argc));
}
