#!/usr/bin/env bash
# Builds everything and runs every test: the sanitizer runs first, the full run last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

# ASan + UBSan over the readers of outside bytes, the queues and the threads (clang).
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_SANITIZE=address -DVELMORA_SANITIZER_SUBSET=ON >/dev/null
cmake --build build-asan --target sanitize_tests
ctest --test-dir build-asan -L sanitize --output-on-failure -j "$jobs" --no-tests=ignore

# ThreadSanitizer over the cross-thread tests.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_SANITIZE=thread -DVELMORA_SANITIZER_SUBSET=ON >/dev/null
cmake --build build-tsan --target sanitize_tests
ctest --test-dir build-tsan -L tsan --output-on-failure -j "$jobs" --no-tests=ignore

# The full build and every test.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"
