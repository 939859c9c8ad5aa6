// DOS 8.3 file names as the drives see them.
//
// A host name is "NAME" or "NAME.EXT": a name part of 1..8 characters and an
// optional extension of 1..3, upper case.  The 11-byte name field of a file
// control block holds the name part padded with spaces to 8, then the
// extension padded to 3; "?" in a field matches any character in a search.
// A character that cannot be part of a plain file name inside a drive
// directory (a control character, "/", "\", a space, the wildcards "?" and
// "*", a "." inside a part) makes the name impossible: such a file never
// exists and cannot be created.
#pragma once

#include <string>

namespace tessera {

constexpr int kNameField = 11;  // 8 name + 3 extension characters

// ASCII upper case of c (only a..z change).
inline char dosUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The name upper-cased (a..z only).
std::string dosUpperName(const std::string& name);

// True when `name` is a well-formed 8.3 name (either case).
bool fitsDos83(const std::string& name);

// The host name for an 11-byte name field: trailing spaces of each part
// dropped, "." only when there is an extension.  The result may be invalid
// (fitsDos83 tells).
std::string fieldToName(const char* field);

// The 11-byte field of a well-formed host name (upper-cased, space padded).
void nameToField(const std::string& name, char* field);

// True when `field` matches `pattern`, both 11-byte fields; "?" in the
// pattern matches any character.
bool fieldMatches(const char* pattern, const char* field);

}  // namespace tessera
