// A scratch working directory holding a copy of the built interpreter, for
// the tests that run the real program (on a pseudo-terminal and so on).
#pragma once

#include <filesystem>
#include <string>

namespace tessera::testing {

// bin/ of the build the tests belong to.
std::string binDir();
// True when bin/tessera (and, with `withConfig`, bin/tessera-config) exist.
bool interpreterBuilt(bool withConfig = true);

class Workdir {
 public:
  explicit Workdir(const std::string& tag = "tessera");
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  std::filesystem::path dir;
  std::string exe() const { return (dir / "tessera").string(); }
  // Copies the interpreter here; with `prompt` its start-up flag is set to 0
  // so that it prompts instead of running the start-up line.  Returns ""
  // when done, else what went wrong.
  std::string install(bool prompt = true);
  // A routine file: the lines as given, then Ctrl-Z.
  void routine(const std::string& name, const std::string& lines) const;
  // The bytes of a file here ("" when it is missing).
  std::string read(const std::string& name) const;
};

}  // namespace tessera::testing
