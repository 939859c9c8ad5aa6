// The line interpreter: fetches lines and runs their commands.  DO and
// XECUTE run their bodies as nested levels, FOR its body as a nested run of
// the rest of the line.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;
namespace engine {
struct DecodedBody;
}

// The machine-stack bytes that one nesting level (DO, XECUTE, break prompt)
// accounts for.
constexpr uint16_t kLevelNest = 32;

// Runs one nesting level: lines until its text is exhausted (the top level
// runs until the interpreter ends).  With fetchFirst false it starts with the
// commands at the text pointer (XECUTE).
void runLevel(Machine& m, bool fetchFirst);
// Runs the level of a DO from the line it placed (the line-positioned flag
// set, the called level's state entered).
void runCalledLevel(Machine& m);
// The same where the placed line's commands are known to start at `tp`
// after a label of `labelLen` characters.
void runCalledLevelAt(Machine& m, uint16_t tp, uint8_t labelLen);

// The rest of an XECUTE level whose text's one command the decoded engine
// has run, at the poll after that command (or, with `atLineEnd`, at the
// poll at the text's end) that found the break key: the frame is pushed and
// the text pointer is at the text's CR.  The break is entered and the level
// ends as it does when its text runs.
void runXecuteLevelAtBreakKey(Machine& m, bool atLineEnd);
// The rest of an XECUTE command after an argument has run: the separator,
// any further arguments, the command's end (core/xecute_break.cpp).
void xecuteRemainingArguments(Machine& m);
// A DO argument at the text pointer whose call site is remembered, run as
// cmdDo runs it (core/do_goto_quit.cpp); false, with nothing changed, when
// it is not remembered.
bool doRememberedArgument(Machine& m);
// The rest of a DO command after an argument has run: the separator, any
// further arguments, the command's end.
void doRemainingArguments(Machine& m);

// Runs the commands of the current line from the text pointer and returns at
// the end of the line (the body of a FOR).
void runCommands(Machine& m);

// Runs a FOR body from its decoded SET arguments (engine/decoded.h) as
// runCommands would run its text, the keyboard polled at the same points;
// false, with nothing changed, when runCommands has to.  The body is marked
// to be checked again when other text may have run.
bool runDecodedBody(Machine& m, engine::DecodedBody& b);
// runDecodedBody for a body that engine::oneSetBody finds one SET without
// a condition.
bool runDecodedSetBody(Machine& m, engine::DecodedBody& b);

// Puts the interpreter flags into their top-level state.
void topLevelReset(Machine& m);

// Polls the keyboard between commands: Ctrl-C breaks or aborts, Ctrl-S
// pauses, Ctrl-P toggles printer echo.
void pollBetweenCommands(Machine& m);

// Writes the line holding the text pointer with a caret under the position.
void writeLineWithCaret(Machine& m, uint16_t line, uint16_t pos, bool routineLine);
// Writes the routine location: label, +offset, "^", routine name, CR LF.
void writeLocation(Machine& m);

}  // namespace tessera
