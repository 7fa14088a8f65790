#!/usr/bin/env bash
# Builds everything and runs every test once: the Release build with the end-to-end runs and the
# tests that need its programs, then every unit test and fuzz replay under ASan + UBSan (reading the
# Release build's sample install), then the cross-thread tests under ThreadSanitizer.
# Each stage's wall and processor seconds are printed as it ends and again at the end
# (tools/ci-time.sh reads them).
# VELMORA_UNITY=OFF compiles file by file (warm ccache shared with other checkouts).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
unity=${VELMORA_UNITY:-ON}
timings=$(mktemp)
trap 'rm -f "$timings" "$timings.cpu"' EXIT

# Processor seconds (user + system) of the finished children of this shell so far, into $cpu.
# `times` must run in this shell: a command substitution's subshell has no children of its own.
cpu_seconds() {
  times > "$timings.cpu"
  cpu=$(awk 'NR == 2 {
    n = split($1 " " $2, t, " "); s = 0
    for (i = 1; i <= n; ++i) { split(t[i], p, "m"); s += p[1] * 60 + p[2] }
    print s }' "$timings.cpu")
}

# stage NAME COMMAND...: runs the command and notes its seconds.
stage() {
  local name=$1 start cpu0
  shift
  start=$(date +%s.%N)
  cpu_seconds
  cpu0=$cpu
  "$@"
  cpu_seconds
  awk -v n="$name" -v w="$(date +%s.%N)" -v s="$start" -v c="$cpu" -v c0="$cpu0" \
    'BEGIN { printf "stage %-16s %7.1f s wall %8.1f s cpu\n", n, w - s, c - c0 }' | tee -a "$timings"
}

quiet() { "$@" >/dev/null; }

# Software OpenGL draws in the calling thread: ctest already runs a test per core, and the
# rasterizer's own threads only added wake-ups (14 to 29 % of the game runs' processor time).
export LP_NUM_THREADS=0

stage install bash tools/deps.sh

# Release: the program, tools, sample install and benchmarks (the fuzz replayers are the ASan
# build's); its tests are the end-to-end runs and the few test programs that drive its programs.
stage configure-release quiet cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_END_TO_END=ON -DVELMORA_UNITY="$unity"
stage build-release cmake --build build-release
stage test-release ctest --test-dir build-release --output-on-failure -j "$jobs"

# ASan + UBSan (clang): every other unit test and every fuzz replay. The build has no generators:
# the tests that read the sample install read a copy of the Release build's, pointed at itself.
export CC=clang CXX=clang++
stage configure-asan quiet cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_SANITIZE=address -DVELMORA_SANITIZER_SUBSET=ON -DVELMORA_UNITY="$unity"
rm -rf build-asan/sample
cp -a build-release/sample build-asan/sample
quiet build-release/bin/installsettings --settings build-asan/sample/settings.reg "$PWD/build-asan/sample"
stage build-asan cmake --build build-asan --target sanitize_tests
stage test-asan ctest --test-dir build-asan -L sanitize --output-on-failure -j "$jobs"

# ThreadSanitizer: the cross-thread tests.
stage configure-tsan quiet cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_SANITIZE=thread -DVELMORA_SANITIZER_SUBSET=ON -DVELMORA_UNITY="$unity"
stage build-tsan cmake --build build-tsan --target sanitize_tests
stage test-tsan ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs"

cat "$timings"
