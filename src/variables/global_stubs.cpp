// Placeholder global accesses, used until the global database provides its
// own (a strong definition elsewhere replaces these): every access fails as
// if GLOBALS.DAT could not be opened.
#include "core/errors.h"
#include "variables/global_access.h"

namespace tessera {

__attribute__((weak)) bool globalFetch(Machine& m, uint16_t) { raise(m, kErrGlobalsFile); }
__attribute__((weak)) void globalStore(Machine& m, uint16_t) { raise(m, kErrGlobalsFile); }
__attribute__((weak)) void globalKill(Machine& m, uint16_t) { raise(m, kErrGlobalsFile); }
__attribute__((weak)) int globalData(Machine& m, uint16_t) { raise(m, kErrGlobalsFile); }
__attribute__((weak)) uint16_t globalNextKey(Machine& m, uint16_t) { raise(m, kErrGlobalsFile); }

}  // namespace tessera
