// Name fields, directory searches, and opening, creating and removing files
// by name field.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "devices/file_services.h"
#include "host/dos_names.h"
#include "host/host.h"

namespace tessera {

namespace {

bool hasWildcard(const char* field) { return std::memchr(field, '?', kNameField) != nullptr; }

// The host name of the first file matching the field, "" when none.
std::string resolve(Machine& m, uint8_t drive, const char* field) {
  // A plain name is asked of the host directly; only a pattern needs the drive's file list.
  if (!hasWildcard(field)) {
    std::string name = fieldToName(field);
    return m.host->fileExists(drive, name) ? name : std::string();
  }
  char found[kNameField];
  DirSearch s;
  return s.first(m, drive, field, found) ? fieldToName(found) : std::string();
}

}  // namespace

void buildFileName(char* field, const uint8_t* s, uint16_t len, int kind) {
  std::memset(field, ' ', kNameField);
  uint16_t i = 0;
  int n = 0;
  while (i < len && s[i] != '.' && n < 8) field[n++] = dosUpper(static_cast<char>(s[i++]));
  // Excess name characters are skipped so that the extension is still found: ABCDEFGHIJ.TXT gives
  // ABCDEFGH and TXT.
  if (n == 8)
    while (i < len && s[i] != '.') ++i;
  if (i < len && s[i] == '.') {
    ++i;
    // A second "." is copied like any other character, so A.B.C gets the extension B.C.
    for (int e = 0; e < 3 && i < len; ++e) field[8 + e] = dosUpper(static_cast<char>(s[i++]));
  }
  if (kind == kKindRoutine) std::memcpy(field + 8, "MMP", 3);
}

bool DirSearch::first(Machine& m, uint8_t drive, const char* pattern, char* found) {
  // The list is taken once and kept, so files removed during the search do not shift the position
  // in it.
  names_ = m.host->listFiles(drive);
  at_ = 0;
  std::memcpy(pattern_, pattern, kNameField);
  return next(found);
}

bool DirSearch::next(char* found) {
  while (at_ < names_.size()) {
    // Each name tried is written to found, matching or not, so after a false result its content is
    // not a match. The position moves on before the test, which lets the next call resume after
    // this name.
    nameToField(names_[at_++], found);
    if (fieldMatches(pattern_, found)) return true;
  }
  return false;
}

bool findFile(Machine& m, uint8_t drive, const char* field) { return !resolve(m, drive, field).empty(); }

int tryOpenFile(Machine& m, uint8_t drive, const char* field, char* resolved) {
  std::string name = resolve(m, drive, field);
  if (name.empty()) return -1;
  int h = m.host->fileOpen(drive, name);
  // The result is written last and only on success, so resolved may be the same buffer as field.
  if (h >= 0 && resolved) nameToField(name, resolved);
  return h;
}

int openFile(Machine& m, uint8_t drive, const char* field, int err) {
  int h = tryOpenFile(m, drive, field);
  if (h < 0) raise(m, err);
  return h;
}

int createFile(Machine& m, uint8_t drive, const char* field) {
  // No search is made here: a "?" in the field goes to the host as part of the name.
  int h = m.host->fileCreate(drive, fieldToName(field));
  if (h < 0) raise(m, kErrCreate);
  return h;
}

void closeFile(Machine& m, int& handle) {
  if (handle >= 0) m.host->fileClose(handle);
  // Resetting the handle makes a second close harmless, since negative handles are skipped.
  handle = -1;
}

void deleteFile(Machine& m, uint8_t drive, const char* field) {
  if (!hasWildcard(field)) {
    m.host->fileDelete(drive, fieldToName(field));
    return;
  }
  char found[kNameField];
  DirSearch s;
  // Each pass deletes by the name found, not by the pattern, and the search runs on over the list
  // taken by first.
  for (bool ok = s.first(m, drive, field, found); ok; ok = s.next(found))
    m.host->fileDelete(drive, fieldToName(found));
}

}  // namespace tessera
