#!/usr/bin/env bash
# Cross-builds for 64-bit Arm Linux with g++-aarch64-linux-gnu and runs the
# whole test suite under qemu's user-mode emulator, on an x86-64 Linux
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

if ! command -v aarch64-linux-gnu-g++ >/dev/null || ! command -v qemu-aarch64 >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends g++-aarch64-linux-gnu qemu-user
fi

# qemu writes a core file for a program that dies by a signal (a test asks
# for one) wherever the limit lets it.
ulimit -c 0

cmake --workflow --preset arm64-test

# The kernel benchmarks must keep building for aarch64 too (never run under
# the emulator: its times mean nothing). Without the target's Google
# Benchmark the configure step says so and builds the rest.
cmake -S . -B build/arm64-bench -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake \
    -DRELAXBENCH_BUILD_BENCHMARKS=ON -DRELAXBENCH_BUILD_TESTS=OFF
cmake --build build/arm64-bench
