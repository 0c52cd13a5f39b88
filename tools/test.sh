#!/usr/bin/env bash
# Builds Quindle and runs every test: a warnings-on build, then the same suite under ASan/UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDLE_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${QUINDLE_SKIP_SANITIZE:-0}" != 1 ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDLE_SANITIZE=ON \
          -DQUINDLE_BENCH=OFF
    cmake --build build-sanitize -j "$jobs"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi

# A short libFuzzer run over the decoder, the frame step and the spectrum (clang).
if [ "${QUINDLE_SKIP_FUZZ:-0}" != 1 ]; then
    tools/fuzz.sh "${QUINDLE_FUZZ_SECONDS:-60}"
fi
