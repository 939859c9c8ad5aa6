// The handlers reached through the name tables.  Each is called with the text
// pointer on the character after its name (after the "(" for a function),
// parses its own arguments whether or not skip mode is set, acts only when
// skip mode is 0, and leaves the text pointer after its arguments.
//   command handler: sets bit 0 of the command status (bit 1 too when the
//                    line ends after it);
//   function handler: parses through the closing ")" and pushes one value;
//   special variable: pushes one value (nothing in skip mode).
#pragma once

namespace tessera {

struct Machine;
using Handler = void (*)(Machine&);

// Commands.
void cmdBreak(Machine&);    // core/xecute_break.cpp
void cmdClose(Machine&);    // devices/open_use_close.cpp
void cmdDo(Machine&);       // core/do_goto_quit.cpp
void cmdElse(Machine&);     // core/if_else_for.cpp
void cmdFor(Machine&);      // core/if_else_for.cpp
void cmdGoto(Machine&);     // core/do_goto_quit.cpp
void cmdH(Machine&);        // core/xecute_break.cpp: HALT or HANG
void cmdHalt(Machine&);     // core/xecute_break.cpp
void cmdHang(Machine&);     // core/xecute_break.cpp
void cmdIf(Machine&);       // core/if_else_for.cpp
void cmdKill(Machine&);     // variables/set_kill.cpp
void cmdLock(Machine&);     // variables/lock.cpp
void cmdOpen(Machine&);     // devices/open_use_close.cpp
void cmdQuit(Machine&);     // core/do_goto_quit.cpp
void cmdRead(Machine&);     // devices/read.cpp
void cmdSet(Machine&);      // variables/set_kill.cpp
void cmdUse(Machine&);      // devices/open_use_close.cpp
void cmdView(Machine&);     // devices/view.cpp
void cmdWrite(Machine&);    // devices/write.cpp
void cmdXecute(Machine&);   // core/xecute_break.cpp
void cmdZSave(Machine&);    // routines/routine_commands.cpp
void cmdZLoad(Machine&);    // routines/routine_commands.cpp
void cmdZPrint(Machine&);   // routines/editing.cpp (also PRINT)
void cmdZDelete(Machine&);  // routines/routine_commands.cpp
void cmdZRemove(Machine&);  // routines/editing.cpp
void cmdZMove(Machine&);    // routines/editing.cpp
void cmdZGo(Machine&);      // core/xecute_break.cpp
void cmdZInsert(Machine&);  // routines/editing.cpp
void cmdZOption(Machine&);  // routines/drives.cpp

// Intrinsic functions.
void fnAscii(Machine&);     // values/fn_*.cpp, one file a function or two
void fnChar(Machine&);
void fnExtract(Machine&);
void fnFind(Machine&);
void fnJustify(Machine&);
void fnLength(Machine&);
void fnPiece(Machine&);
void fnRandom(Machine&);
void fnSelect(Machine&);
void fnData(Machine&);      // variables/data_order.cpp
void fnNext(Machine&);
void fnOrder(Machine&);
void fnZOrder(Machine&);
void fnText(Machine&);      // routines/labels.cpp
void fnView(Machine&);      // devices/view.cpp
void fnZCheck(Machine&);    // decimal/zmath.cpp
void fnZMath(Machine&);
void fnZAdd(Machine&);
void fnZExists(Machine&);   // routines/drives.cpp

// Special variables (core/dollar_variables.cpp).
void svHorolog(Machine&);
void svIo(Machine&);
void svJob(Machine&);
void svStorage(Machine&);
void svTest(Machine&);
void svX(Machine&);
void svY(Machine&);
void svZCount(Machine&);
void svZError(Machine&);
void svZGlobal(Machine&);
void svZName(Machine&);
void svZRoutine(Machine&);

// SET targets, looked up while SET parses its left side.
enum SetTarget : int { kTargetPiece = 1, kTargetError = 2, kTargetX = 3, kTargetY = 4 };

}  // namespace tessera
