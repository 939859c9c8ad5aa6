// File services on 128-byte records: the layer that routine files, the
// global file, the error file and the file devices are built on.
//
// A file is named by a drive number (0 = A) and an 11-byte name field: the
// name part upper-cased and padded with spaces to 8 characters, then the
// extension padded to 3 (host/dos_names.h).  A "?" in a field matches any
// character when a file is looked for.  Open files are host handles; the
// caller keeps a file's current record, the record that the next
// sequential read or write transfers.
//
// Failures raise: 9 a file cannot be created, 37 the global file or 38
// another file does not exist when opened, 39 a record transfer fails, 48 a
// record read by number lies outside the file.  Close, delete and searches
// report nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera {

struct Machine;

constexpr int kRecordSize = 128;
constexpr int kGlobalBlockSize = 768;  // six records
constexpr uint8_t kCtrlZ = 26;

enum FileKind : int { kKindGlobal = 0, kKindRoutine = 1, kKindDevice = 2 };

// ---- names ----

// Builds the name field of text s[0, len): up to eight name characters
// (a..z upper-cased) before a "."; past eight, the rest up to and including
// the next "." is skipped; after the "." up to three extension characters.
// Kind 1 (routine file) always gets the extension MMP.
void buildFileName(char* field, const uint8_t* s, uint16_t len, int kind);

// A search of a drive's files by a pattern field, in name order.
class DirSearch {
 public:
  // The first match into found (11 bytes); false when none matches.
  bool first(Machine& m, uint8_t drive, const char* pattern, char* found);
  // The next match; false when there are no more.
  bool next(char* found);

 private:
  std::vector<std::string> names_;
  size_t at_ = 0;
  char pattern_[11] = {};
};

// True when a file matching the field exists on the drive.
bool findFile(Machine& m, uint8_t drive, const char* field);

// ---- opening and closing ----

// Opens the first file matching the field; -1 when none (no error).
// With `resolved`, its name field receives the matched file's name.
int tryOpenFile(Machine& m, uint8_t drive, const char* field, char* resolved = nullptr);
// As tryOpenFile, raising `err` (37 or 38) when the file does not exist.
int openFile(Machine& m, uint8_t drive, const char* field, int err);
// Creates the file empty (an existing one is emptied) and opens it; error 9.
int createFile(Machine& m, uint8_t drive, const char* field);
// Closes the handle (if open) and sets it to -1.
void closeFile(Machine& m, int& handle);
// Removes every file matching the field.
void deleteFile(Machine& m, uint8_t drive, const char* field);

// ---- records ----

// Reads the current record into buf and advances it; returns the data
// length (bytes before the first Ctrl-Z, 128 when none).  At the end of the
// file buf[0] := Ctrl-Z and 0 is returned; a short last record is followed
// by Ctrl-Z padding.  Error 39 when the read fails.
int readNextRecord(Machine& m, int handle, uint32_t& record, uint8_t* buf);
// Writes buf (128 bytes) as the current record and advances it; error 39.
void writeNextRecord(Machine& m, int handle, uint32_t& record, const uint8_t* buf);
// Reads record n into buf and makes it the current record (not advanced);
// error 48 when n is outside 0..65535 or beyond the end of the file.
void readRecordAt(Machine& m, int handle, int32_t n, uint32_t& record, uint8_t* buf);
// The file's size in records (a short last record counts).
int32_t fileRecords(Machine& m, int handle);

// ---- the global file (name from the config block, the globals drive) ----

// Opens GLOBALS.DAT into m.gf.handle; error 37 when it does not exist.
void openGlobalFile(Machine& m);
// Closes m.gf.handle.
void closeGlobalFile(Machine& m);
// Block b is records 6b .. 6b+5; error 39 on any failure, a block beyond
// the end of the file included.
void readGlobalBlock(Machine& m, uint16_t b, uint8_t* buf);
void writeGlobalBlock(Machine& m, uint16_t b, const uint8_t* buf);
// Flushes the files to the disk.
void diskReset(Machine& m);

// ---- the file of the selected file device (entries 2..4) ----

// Sets the device's drive and builds its name (kind 2) from s[0, len).
void deviceSetName(Machine& m, uint8_t drive, const uint8_t* s, uint16_t len);
// True when the device's file exists.
bool deviceFileExists(Machine& m);
// Opens the device's file (a file it had open is closed first); the current
// record is 0; error 38.  A pattern name is replaced by the file found.
void deviceOpenFile(Machine& m);
// Creates the device's file and opens it; error 9.
void deviceCreateFile(Machine& m);
void deviceCloseFile(Machine& m);
// Closes and removes the device's file.
void deviceDeleteFile(Machine& m);
// Record n into the device buffer (random read); error 48.
void deviceReadRecord(Machine& m, int32_t n);
// The device buffer (128 bytes from its start) as the next record; error 39.
void deviceWriteNextRecord(Machine& m);
// The next record into the device buffer; the data length; error 39.
int deviceReadNextRecord(Machine& m);
// The device file's size in records.
int32_t deviceFileSize(Machine& m);

}  // namespace tessera
