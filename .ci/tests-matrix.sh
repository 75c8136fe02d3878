#!/usr/bin/env bash
# Builds and tests with g++ and clang++, each unoptimised under the address
# and undefined-behaviour sanitizers and optimised for the build machine
# (the workflow presets of the same names). The tests force every kernel
# this CPU runs, so each path is exercised in every build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in gcc-sanitize clang-sanitize gcc-native clang-native; do
    echo "=== $preset"
    cmake --workflow --preset "$preset"
done
echo "=== all builds passed"
