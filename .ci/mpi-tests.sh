#!/usr/bin/env bash
# relaxbench-mpi: its tests run with the README's test command wherever MPI
# is installed; here, its runs that check the bits once more over Open
# MPI's TCP transport, the one used between machines (the watchdog's case
# takes TCP on its own), its threads under the thread sanitizer (a build
# without hwloc, which must say so and report no topology), and a build
# without MPI, which must leave out the program and its tests and still
# pass everything else.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

echo "=== MPI tests over TCP"
# Every Open MPI run of the suite then talks through TCP sockets instead of
# shared memory; the tests' own TCP case already forces it for one run.
(cd build/release && OMPI_MCA_btl=tcp,self ctest -L mpi-bits --output-on-failure)

echo "=== relaxbench-mpi's threads under the thread sanitizer"
# clang's OpenMP run-time tells the sanitizer about its barriers; GCC's
# does not, so this build is clang's.
cmake --workflow --preset clang-thread-sanitize | tee build/clang-thread-sanitize.log
grep -q "hwloc is not used: relaxbench-mpi reports no host topology" build/clang-thread-sanitize.log

echo "=== build without MPI"
dir=build/no-mpi
cmake -S . -B "$dir" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON | tee "$dir.log"
grep -q "MPI was not found: relaxbench-mpi and its tests are not built" "$dir.log"
cmake --build "$dir"
test ! -e "$dir/relaxbench-mpi"
ctest --test-dir "$dir" --output-on-failure
echo "=== MPI checks passed"
