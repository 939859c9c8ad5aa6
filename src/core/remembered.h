// Remembered state: everything the interpreter keeps outside the partition
// to go faster the next time it meets the same text or the same name.  None
// of it is observable: each piece is checked before use or invalidated by
// the change it depends on, so forgetting all of it at any point between
// commands must leave every result, every partition byte and every file the
// same.  The reference mode does exactly that before every command and runs
// lines on the text interpreter alone.
//
// The pieces, their owners and what ends them:
//   name hints        m.sym.hint             a guess, checked against the index
//   global look-up    m.gf.hint              treeGen (any block change but its leaf)
//   block index       m.gf.cacheBlock/Buffer rebuilt from the block-cache list
//   label look-ups    m.rt.labels            textGen (any routine change)
//   call sites        m.rt.calls             textGen
//   placed lines      m.rt.bodies            textGen
//   routine by name   m.rt.foundGen          textGen
//   pattern parses    values/pattern_cache   the same characters at the same place
//   block state bits  checked, order known   cleared; they leave with the buffer
//   buffers touched   m.gf.touched*          listChanges (any list link change)
//   decoded forms     m.decoded (engine/)    the same characters at the same place
//   called lines      m.decoded->called      textGen; an argument's slot taken
#pragma once

namespace tessera {

struct Machine;

// Forgets every piece of remembered state ("forget all").
void forgetRemembered(Machine& m);

}  // namespace tessera
