// Routines in memory: the routine area, the routine list and the routine
// cache.
//
// Line record (the form in which routine text is kept and run):
//   length (1 byte, 1..255), the text (length bytes), CR (13).
// A routine is a run of line records ended by a zero byte, the end mark.  Its
// size counts the bytes from the first length byte through the end mark (an
// empty routine has size 1).
//
// Routine header (15 bytes; offsets from its first byte):
//    0  name: counted string with room for 8 characters (length 0: no name)
//    9  size of the text (16-bit)
//   11  next header in the routine list (16-bit offset)
//   13  previous header in the routine list
//   15  the text follows the header directly
// The routine area's header sits at offset 3 of the routine area (its text is
// the routine buffer, m.routineBuf); it heads the circular routine list.
// A cached routine is a pool object of kind 'R' whose data is a header and
// the text; its data size is the text size + 16, and the object's data offset
// is the header's offset.  The cached routine being run is pinned
// (m.rt.pinned): the pool never evicts it.
//
// Current routine: m.rt.current is its header, m.rt.textStart its first
// length byte, m.rt.textEnd its end mark; m.rt.homeTextEnd is the end mark of
// the routine area's text (kept in step with its size field, which is what
// this subsystem reads), below which the symbol index (m.sym.indexStart)
// never grows.  The routine area's routine may be modified
// (m.routineModified); a cached routine never is.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

constexpr uint16_t kHdrSize = 9;
constexpr uint16_t kHdrNext = 11;
constexpr uint16_t kHdrPrev = 13;
constexpr uint16_t kHdrText = 15;
constexpr uint16_t kCacheExtra = 16;
constexpr uint8_t kNameMax = 8;
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kTab = 9;
constexpr uint8_t kCtrlZ = 26;

// Size field and text of a routine header.
uint16_t routineSizeOf(const Machine& m, uint16_t header);
inline uint16_t textOf(uint16_t header) { return static_cast<uint16_t>(header + kHdrText); }

// True when the header's name equals the counted name (bytes, case kept).
bool nameIs(const Machine& m, uint16_t header, const uint8_t* name);
// Copies a counted name (at most 8 characters) into a header.
void setName(Machine& m, uint16_t header, const uint8_t* name);

// The header of the routine of that name in memory, 0 when none.
uint16_t findRoutine(const Machine& m, const uint8_t* name);
// The same, answered from the last successful search while no routine or
// the routine list has changed since.
uint16_t findRoutineRemembered(Machine& m, const uint8_t* name);
// Routine list links.
// Forgets the remembered label look-ups, call sites, placed lines and the
// routine last found by name (core/remembered.h).
void forgetRoutineNotes(Machine& m);
void listInsert(Machine& m, uint16_t header);
void listUnlink(Machine& m, uint16_t header);

// Makes a routine current where it is; a cached one is pinned and becomes
// the most recently used object.
void setCurrent(Machine& m, uint16_t header);
// setCurrent for the current routine, which stays where it is: a cached one
// is pinned again and becomes the most recently used object.
void pinCurrent(Machine& m);
// The end mark of the routine area's text, from its size field.
uint16_t homeEnd(const Machine& m);
// Records a new end of the routine area's text (size field, end pointers).
void setHomeEnd(Machine& m, uint16_t endMark);
// Leaves the routine area empty: no name, no lines.
void emptyHome(Machine& m);
// True when a text ending with its end mark at `endMark` stays below the
// symbol index.
bool fitsBelowIndex(const Machine& m, uint32_t endMark);

// Copies the routine area's routine into the cache before something else
// is put there: error 42 when it is modified; an unnamed routine, or one for
// which the pool has no room, is dropped.
void cacheHomeRoutine(Machine& m);
// Makes the routine `header` the routine area's routine (error 42 when the
// area holds changes, 10 when it does not fit); the area's own routine is
// cached first, or dropped when `discardHome`.  Pointers into the moved text
// (current line, text pointer, edit pointer) follow it.
void moveIntoArea(Machine& m, uint16_t header, bool discardHome);
// Frees every cached routine other than `keep` that is saved in the same
// file as `name` (the upper-cased names agree).
void dropSameFile(Machine& m, const uint8_t* name, uint16_t keep);

// Loads the named routine: found in memory, it is made current (run) or
// moved into the routine area (edit); otherwise the routine file is read into
// the routine area (errors 38, 42, 10, 11).  Clears the current label and
// line offset.  An empty name does nothing.
void loadRoutine(Machine& m, const uint8_t* name, bool forEdit);
// Asked by the block cache when even evicting every buffer and routine
// leaves no room for a buffer: the routine cache moves the routine being
// executed out of its pool object into the routine area and returns true
// when that freed an object.
bool routineReleaseForBuffer(Machine& m);

}  // namespace tessera
