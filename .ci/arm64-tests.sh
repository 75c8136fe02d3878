#!/usr/bin/env bash
# Cross-builds for 64-bit Arm Linux with g++-aarch64-linux-gnu and runs the
# whole test suite under qemu's user-mode emulator, on an x86-64 Linux
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."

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
