#!/usr/bin/env bash
# Cross-builds the Windows executable with mingw-w64 and runs the whole test
# suite under wine, on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends g++-mingw-w64-x86-64 wine wine64
fi

export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all

# A fresh prefix, served by one persistent server: without it every test
# process waits seconds for a server to start and wine's own services to
# come up (and those would inherit, and hold open, a test's pipes).
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The runtimes for .NET and HTML are not needed; not asking for them keeps
# the set-up quick and silent.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1
# A fault that the program leaves to the system (QRV_IGNORE_EXCEPTIONS)
# would start wine's debugger, which takes seconds and holds the test's
# pipes; a debugger that cannot start ends the process at once, with the
# same exit code.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
    /d no-debugger.exe /f </dev/null >/dev/null 2>&1

cmake --workflow --preset windows-test
