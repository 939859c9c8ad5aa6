// Placeholders for handlers and hooks whose subsystem is not in this build.
// Each is weak: the real definition, when linked, replaces it.  A command or
// function that is not built fails with error 5 instead of pretending to
// work.
#include "core/errors.h"
#include "core/for_control.h"
#include "core/frames.h"
#include "core/handlers.h"
#include "core/partition.h"
#include "core/routine_hooks.h"

#define TESSERA_UNBUILT(name) \
  __attribute__((weak)) void name(Machine& m) { notBuilt(m); }

namespace tessera {

TESSERA_UNBUILT(cmdClose)
TESSERA_UNBUILT(cmdKill)
TESSERA_UNBUILT(cmdLock)
TESSERA_UNBUILT(cmdOpen)
TESSERA_UNBUILT(cmdRead)
TESSERA_UNBUILT(cmdSet)
TESSERA_UNBUILT(cmdUse)
TESSERA_UNBUILT(cmdView)
TESSERA_UNBUILT(cmdZSave)
TESSERA_UNBUILT(cmdZLoad)
TESSERA_UNBUILT(cmdZPrint)
TESSERA_UNBUILT(cmdZDelete)
TESSERA_UNBUILT(cmdZRemove)
TESSERA_UNBUILT(cmdZMove)
TESSERA_UNBUILT(cmdZInsert)
TESSERA_UNBUILT(cmdZOption)
TESSERA_UNBUILT(fnAscii)
TESSERA_UNBUILT(fnChar)
TESSERA_UNBUILT(fnExtract)
TESSERA_UNBUILT(fnFind)
TESSERA_UNBUILT(fnJustify)
TESSERA_UNBUILT(fnLength)
TESSERA_UNBUILT(fnPiece)
TESSERA_UNBUILT(fnRandom)
TESSERA_UNBUILT(fnSelect)
TESSERA_UNBUILT(fnData)
TESSERA_UNBUILT(fnNext)
TESSERA_UNBUILT(fnOrder)
TESSERA_UNBUILT(fnZOrder)
TESSERA_UNBUILT(fnText)
TESSERA_UNBUILT(fnView)
TESSERA_UNBUILT(fnZCheck)
TESSERA_UNBUILT(fnZMath)
TESSERA_UNBUILT(fnZAdd)
TESSERA_UNBUILT(fnZExists)
TESSERA_UNBUILT(svZCount)
TESSERA_UNBUILT(locateTarget)

__attribute__((weak)) void insertDirectLine(Machine& m, int) { notBuilt(m); }
__attribute__((weak)) void nextRoutineLine(Machine& m) { m.status = 4; }
__attribute__((weak)) void releasePinnedRoutine(Machine&) {}
__attribute__((weak)) void reestablishRoutine(Machine&, const uint8_t*) {}
__attribute__((weak)) void seedTick(Machine&) {}
__attribute__((weak)) void seedFinish(Machine&) {}
__attribute__((weak)) void globalsClose(Machine&) {}
__attribute__((weak)) void listLocals(Machine&) {}

}  // namespace tessera
