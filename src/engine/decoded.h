// The decoded engine: command arguments met again are decoded once into a
// compact form held outside the partition and then run from that form with
// native integers, reading and writing the partition exactly where the text
// interpreter would leave something a program can observe.
//
// A decoded form is found by the place of its text and taken only when the
// same characters are found there (so a changed routine, a new direct-mode
// line or another XECUTE string is simply a miss).  A text is decoded on its
// second sight, so that text run once costs no decoding.  Whenever anything
// is unusual (little stack room, skip mode, indirection, an undefined name,
// a value that is not a whole number, an error about to happen) the engine
// does nothing and the text interpreter runs the argument from its start,
// which nothing has changed yet.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

namespace engine {

// The decoded forms of one machine.
struct DecodedCache;
DecodedCache* newDecodedCache();
void deleteDecodedCache(DecodedCache* c);

// Runs the SET argument at the text pointer from its decoded form; true
// when it did (the text pointer is then after the argument, as the text
// interpreter leaves it), false when the text interpreter has to.  A text
// that was refused costs one compare here.
inline bool runDecodedSetArgument(Machine& m);
bool runDecodedSetSlow(Machine& m);

// Evaluates the IF argument at the text pointer from its decoded form as a
// truth value into *truth (m.argForm too, as the text interpreter leaves
// it); false when the text interpreter has to.
inline bool runDecodedIfArgument(Machine& m, bool* truth);
bool runDecodedIfSlow(Machine& m, bool* truth);

// Forgets every decoded form (core/remembered.h).
void forgetDecoded(Machine& m);

// How many arguments the machine has run from their decoded form.
uint64_t decodedRuns(const Machine& m);

}  // namespace engine
}  // namespace tessera

#include <cstring>

#include "core/partition.h"
#include "engine/decoded_forms.h"

namespace tessera::engine {

// True when the text at the text pointer was refused.
inline bool refusedHere(const Machine& m) {
  if (DecodedCache* c = m.decoded) {
    const ArgForm& f = slotFor(*c, m.tp);
    if (f.at != m.tp || f.state != kRefused) return false;
    uint64_t head;
    std::memcpy(&head, m.mem + m.tp, 8);  // a slot's place lies well below the partition top
    return head == f.head;
  }
  return false;
}

inline bool runDecodedSetArgument(Machine& m) { return !refusedHere(m) && runDecodedSetSlow(m); }

inline bool runDecodedIfArgument(Machine& m, bool* truth) { return !refusedHere(m) && runDecodedIfSlow(m, truth); }

}  // namespace tessera::engine
