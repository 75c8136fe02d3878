#!/usr/bin/env bash
# Builds and tests with g++ and clang++, each unoptimised under the address
# and undefined-behaviour sanitizers and optimised for the build machine.
# The tests force every kernel this CPU runs, so each path is exercised in
# every build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

sanitize="-O0 -g -fsanitize=address,undefined -fno-sanitize-recover=all"
native="-O3 -march=native"

run() {
    local name="$1" compiler="$2" type="$3" flags="$4"
    local dir="build/matrix-$name"
    echo "=== $name: $compiler $flags"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_CXX_FLAGS="$flags" -DRELAXBENCH_BUILD_BENCHMARKS=OFF
    cmake --build "$dir" -j
    (cd "$dir" && ctest --output-on-failure -j8)
}

run gcc-sanitize g++ Debug "$sanitize"
run clang-sanitize clang++ Debug "$sanitize"
run gcc-native g++ Release "$native"
run clang-native clang++ Release "$native"
echo "=== all builds passed"
