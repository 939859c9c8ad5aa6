// ZLOAD, ZSAVE and ZDELETE.
#include <cstring>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "host/host.h"
#include "routines/routine_area.h"
#include "routines/routine_io.h"

namespace tessera {

namespace {

// A routine name argument, possibly given by name indirection, into `out`;
// error 28 when it is not a name.  False when there is nothing to do (skip
// mode).
bool routineNameArg(Machine& m, uint8_t* out) {
  bool indirect = false;
  if (m.cc == kClsAt) {
    if (!nameIndirectionStart(m)) return false;
    indirect = true;
  }
  if (!parseName(m, out)) raise(m, kErrEntryRef);
  if (indirect) nameIndirectionEnd(m, false);
  return m.skip == 0;
}

// Runs `one` for every argument of a command that requires arguments.
template <class F>
void eachArgument(Machine& m, F one) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) one();
  while (!argSeparator(m)) one();
  commandDone(m);
}

// Saves the current routine as NAME.MMP unless the file already holds it.
// A file that exists is replaced only when the routine area's routine is
// current and holds changes; otherwise an explicit name is error 41 and an
// argumentless ZSAVE writes nothing.  The routine takes the name.
void saveCurrent(Machine& m, const uint8_t* name, bool explicitName) {
  std::string file = routineFileName(name);
  bool modified = m.routineModified && m.rt.current == m.rt.home;
  if (m.host->fileExists(m.routineDrive, file)) {
    if (!modified) {
      if (explicitName) raise(m, kErrExists);
      return;
    }
    m.host->fileDelete(m.routineDrive, file);
  }
  writeRoutineFile(m, m.rt.current, file);
  if (m.rt.current == m.rt.home) m.routineModified = false;
  setName(m, m.rt.current, name);
  dropSameFile(m, name, m.rt.current);
}

}  // namespace

void cmdZLoad(Machine& m) {
  eachArgument(m, [&] {
    uint8_t name[9];
    if (!routineNameArg(m, name)) return;
    loadRoutine(m, name, true);
    m.rt.editPtr = homeEnd(m);
    m.routineModified = false;
  });
}

void cmdZSave(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (m.skip) {
      commandDone(m);
      return;
    }
    uint8_t name[9];
    const uint8_t* own = m.mem + m.rt.current;
    name[0] = own[0] > kNameMax ? kNameMax : own[0];
    std::memcpy(name + 1, own + 1, name[0]);
    if (name[0] == 0) raise(m, kErrNoName);
    saveCurrent(m, name, false);
    commandDone(m);
    return;
  }
  auto one = [&] {
    uint8_t name[9];
    if (routineNameArg(m, name)) saveCurrent(m, name, true);
  };
  if (m.argForm != kArgsSkipIndirect) one();
  while (!argSeparator(m)) one();
  commandDone(m);
}

void cmdZDelete(Machine& m) {
  eachArgument(m, [&] {
    uint8_t name[9];
    if (routineNameArg(m, name)) m.host->fileDelete(m.routineDrive, routineFileName(name));
  });
}

}  // namespace tessera
