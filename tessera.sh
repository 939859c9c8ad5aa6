#!/usr/bin/env bash
# Builds Tessera (optimised, in build/), prepares workspace/ and starts the
# interpreter there at its prompt.
#
# workspace/ gets a copy of the interpreter patched with startup-flag=0 (so it
# shows its banner and prompts instead of running the start-up line), whenever
# the build is newer than the copy; ERRORS.DAT; and, once tessera-gdb exists,
# an empty GLOBALS.DAT of 6000 blocks (4.6 MB) if there is none.  Routines, globals and
# other files you keep there are never touched.
set -euo pipefail
cd "$(dirname "$0")"

bash ./install-prereqs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSERA_SANITIZE=OFF >/dev/null
targets=(tessera tessera-config errors_dat)
[ -f src/tools/tessera_gdb.cpp ] && targets+=(tessera-gdb)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

bin=build/bin
mkdir -p workspace
if [ ! -f workspace/tessera ] || [ "$bin/tessera" -nt workspace/tessera ]; then
  cp "$bin/tessera" workspace/tessera.new
  "$bin/tessera-config" workspace/tessera.new startup-flag=0
  mv workspace/tessera.new workspace/tessera
fi
cp "$bin/ERRORS.DAT" workspace/ERRORS.DAT
if [ -x "$bin/tessera-gdb" ] && [ ! -f workspace/GLOBALS.DAT ]; then
  "$bin/tessera-gdb" create workspace/GLOBALS.DAT 6000
fi

cd workspace
exec ./tessera
