#!/usr/bin/env bash
# Installs what building and testing Tessera needs, if it is missing:
# a C++20 compiler, CMake, make and GoogleTest (Debian packages), and clang
# with libFuzzer for the fuzz targets.
set -euo pipefail

missing=()
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
gtest_lib=""
for lib in /usr/lib/*/libgtest.a /usr/lib/libgtest.a /usr/local/lib/libgtest.a; do
  [ -f "$lib" ] && gtest_lib="$lib"
done
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ] ||
   [ -z "$gtest_lib" ]; then
  missing+=(libgtest-dev)
fi
# The fuzz targets (fuzz/run.sh): clang and its libFuzzer runtime.  They
# are installed in a step of their own, so that the builds and tests still
# run when only these cannot be had.
fuzz_missing=()
command -v clang++ >/dev/null 2>&1 || fuzz_missing+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  fuzz_missing+=(libclang-rt-14-dev)
[ ${#missing[@]} -eq 0 ] && [ ${#fuzz_missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]} ${fuzz_missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "Please install as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
if [ ${#missing[@]} -ne 0 ]; then
  $sudo apt-get install -y -q "${missing[@]}"
fi
if [ ${#fuzz_missing[@]} -ne 0 ]; then
  $sudo apt-get install -y -q "${fuzz_missing[@]}" ||
    echo "warning: could not install ${fuzz_missing[*]}: the fuzz step will not run" >&2
fi
