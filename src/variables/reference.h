// Variable references: a name and its encoded subscripts, parsed from the
// text onto the value stack as one byte string whose bytes collate in M
// order.  The same key format is the key of the global file.
//
// A reference on the value stack, lowest address first:
//   subscript count     1 byte, 0..255
//   name length         1 byte, 1..8; 0 for a naked reference ^(...); in a
//                       SET or LOCK target list the top bit marks a global
//   name                name-length bytes, as written, without "^"
//   subscripts          per subscript: length L (1 byte), L encoded bytes
//                       (variables/subscripts.h)
//   reference length    16 bits, low byte first: the bytes of all the
//                       fields above
//   reference marker    1 byte, only from parseReference: 1 local, 255 global
// The fields from the subscript count through the last subscript are the
// reference's key; a key is addressed by the offset of its count byte.
//
// Names: "%" or a letter, then letters and digits; case matters; only the
// first 8 characters are kept.  Subscripts are evaluated as they are read;
// the text of each value is encoded.  A local key may take at most 253
// bytes (error 15 beyond).  A global key is limited when it is resolved
// (variables/naked.h).  In skip mode the text is parsed and nothing is
// pushed or evaluated.
//
// Name indirection ("@" atom where a name is expected) reads the name and
// subscripts from the indirect text; after it, "@(" continues the reference
// with subscripts from the enclosing text: @A@(1,2) with A = "X(3)" is
// X(3,1,2).  In skip mode the argument helper may have passed over an
// indirect name already: it then leaves a char class that differs from the
// table class of the character under the text pointer, and the parser takes
// the name as read.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

constexpr uint8_t kRefLocal = 1;
constexpr uint8_t kRefGlobal = 255;
constexpr uint8_t kRefGlobalBit = 0x80;  // name length bit in target lists
constexpr uint16_t kMaxLocalKey = 253;

// Parse options.
enum : uint8_t {
  kParseLockName = 0x01,  // a naked reference raises error 36 (LOCK names)
  kParseNameOnly = 0x02,  // a local name without subscripts, else error 23
};

// Parses a local or global reference at the text pointer and, unless in skip
// mode, pushes it with its reference length.  Returns kRefLocal or
// kRefGlobal, or 0 when the text does not start a reference (nothing is then
// consumed).  Errors 12, 15, 23, 24, 36, 47 and those of the subscripts.
uint8_t parseRef(Machine& m, uint8_t options = 0);

// The general reference parser (SET, KILL, LOCK, $DATA, $ORDER, $NEXT):
// parseRef, then the reference marker; error 23 when no reference starts.
uint8_t parseReference(Machine& m, uint8_t options = 0);

// Offset of the count byte of the reference whose reference length ends
// just below `end`.
uint16_t refStartBelow(const Machine& m, uint16_t end);

// With the text pointer on the first character of a variable reference (a
// letter, "%", "^" or "@"), parses it and pushes its value; error 3 (local)
// or 7 (global) when it is undefined, the empty string instead when
// m.undefinedReadsEmpty is set.  In skip mode only parses.
void pushVariableValue(Machine& m);

// Fetches the variable whose key is at `ref` (kind kRefLocal or kRefGlobal,
// the name length's top bit clear) and pushes its value on top, the key
// staying where it is; when it is undefined, error 3 or 7, or the empty
// string when m.undefinedReadsEmpty is set.  A global key is resolved first
// (naked indicator).
void fetchVariable(Machine& m, uint16_t ref, uint8_t kind);

// The store of SET, READ and FOR: stores the value on top of the value stack
// into the variable whose key is at `ref` (kind as above).  The value stays
// on the stack.  A global key is resolved first (naked indicator), and may
// raise error 50 after the store.
void storeVariable(Machine& m, uint16_t ref, uint8_t kind);

// Writes "^NAME(s1,...)" into `out` (255 bytes): the name, then `count`
// encoded subscripts from `subs` as text, strings quoted; returns the
// length.  Error 11 beyond 255 characters.
uint8_t formatGlobalReference(Machine& m, const uint8_t* name, uint8_t nameLen, const uint8_t* subs,
                              uint16_t count, uint8_t* out);

}  // namespace tessera
