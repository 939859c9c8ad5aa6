// The printable notation tessera-config uses for byte strings (the start-up
// line and the screen-clear sequence), so that what it prints can be given
// back to it unchanged:
//
//   a printable character (space to "~") other than "\"   itself
//   \\                                                   a backslash
//   \e                                                   ESC (27)
//   \r  \n  \t                                           CR, LF, TAB
//   \xHH                                                 the byte HH (hex)
//
// Printing uses exactly these forms (\xHH with lower-case digits for every
// other byte); reading also accepts upper-case hex digits.
#pragma once

#include <string>

namespace tessera::tools {

// Writes `bytes` in the notation above.
std::string escapeBytes(const std::string& bytes);

// Reads the notation back into `out`; false with a message in `error` when
// the text holds an unknown or incomplete escape.
bool unescapeBytes(const std::string& text, std::string& out, std::string& error);

}  // namespace tessera::tools
