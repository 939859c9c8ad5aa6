// The "{...}" notation of transcript blocks: reading a block line into bytes
// and writing bytes back as block lines (used to show what a run produced,
// in a form that can be pasted into a case).
#pragma once

#include <string>

namespace transcript {

// How the lines of a block end.
enum class LineEnd {
  kScreen,  // lines joined by CR LF, nothing after the last
  kFile,    // every line ends with CR LF
  kInput,   // every line ends with LF
};

// Decodes one block line.  `noLineEnd` is set when the line ends with "{+}".
// False with a message in `error` for an unknown or unclosed "{".
bool decodeLine(const std::string& line, std::string& out, bool& noLineEnd,
                std::string& error);

// Writes `bytes` as the lines of a block of the given kind, each line ended
// by "\n"; decoding those lines gives `bytes` back.
std::string renderBlock(const std::string& bytes, LineEnd kind);

}  // namespace transcript
