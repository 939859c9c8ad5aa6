// Scratch directories with a copy of the interpreter.
#include "support/workdir.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tessera::testing {

namespace fs = std::filesystem;

std::string binDir() { return std::string(TESSERA_BINARY_DIR) + "/bin"; }

bool interpreterBuilt(bool withConfig) {
  return fs::exists(binDir() + "/tessera") && (!withConfig || fs::exists(binDir() + "/tessera-config"));
}

Workdir::Workdir(const std::string& tag) {
  std::string tmpl = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
  // mkdtemp fills in the six X characters inside tmpl's own buffer, so the finished path can be
  // copied afterwards. When it fails, dir stays empty.
  if (mkdtemp(tmpl.data())) dir = tmpl;
}

Workdir::~Workdir() {
  std::error_code ec;
  // Passing an error_code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir, ec);
}

std::string Workdir::install(bool prompt) {
  std::error_code ec;
  // Overwriting lets install run again in the same directory, replacing an already patched copy
  // with a fresh one.
  fs::copy_file(binDir() + "/tessera", exe(), fs::copy_options::overwrite_existing, ec);
  if (ec) return "copying the interpreter: " + ec.message();
  if (!prompt) return "";
  // The quotes keep paths with spaces whole, and 2>&1 puts the tool's error output into the text
  // returned on failure.
  std::string cmd = "'" + binDir() + "/tessera-config' '" + exe() + "' startup-flag=0 2>&1";
  std::string said;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return "cannot run tessera-config";
  char buf[256];
  while (fgets(buf, sizeof buf, f)) said += buf;
  // pclose waits for the tool and returns 0 only for a clean exit.
  return pclose(f) == 0 ? "" : "tessera-config startup-flag=0 failed: " + said;
}

void Workdir::routine(const std::string& name, const std::string& lines) const {
  std::ofstream(dir / (name + ".MMP"), std::ios::binary) << lines << '\x1A';
}

std::string Workdir::read(const std::string& name) const {
  std::ifstream f(dir / name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace tessera::testing
