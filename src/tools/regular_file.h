// Opening the files a tool is given: only regular files are opened, and
// nothing waits on the way (a FIFO, a terminal or a device is refused
// before it could block), with the reason in words when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::tools {

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY | O_CREAT ...) when
// it is a regular file or, with O_CREAT, does not exist yet; the descriptor,
// or -1 with the reason in `why` ("is a directory", "No such file or
// directory", ...).
int openRegular(const std::string& path, int flags, std::string& why);

// The words for a file that is not regular: "is a directory", "is a FIFO
// (named pipe)", ...; "" for a regular file.
std::string notRegularReason(unsigned mode);

// Reads the whole of an open file; false with the reason in `why`.
bool readAllFrom(int fd, std::vector<uint8_t>& out, std::string& why);

}  // namespace tessera::tools
