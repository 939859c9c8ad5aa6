// tessera-gdb repair: rebuilds a damaged global file (globals/repair.h).
#pragma once

// tessera-gdb repair FILE [--out NEW | --in-place] [--orphans] [--all-blocks]
// args are the words after "repair"; returns the exit status.
int gdbRepair(int argc, char** argv);
