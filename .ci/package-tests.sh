#!/usr/bin/env bash
# The Debian package as a user meets it: built by cpack -G DEB, installed
# on this machine with apt-get, its programs and tools run from /usr/bin
# (the console program, relaxbench-mpi through the launcher, the report
# tools on those runs' reports), then removed.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -qq -o DPkg::Lock::Timeout=600)

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRELAXBENCH_BUILD_TESTS=OFF
cmake --build "$build"
(cd "$build" && rm -f relaxbench_*.deb && cpack -G DEB)
deb=$(echo "$PWD/$build"/relaxbench_*.deb)

# A package of the same version left by an interrupted run would make
# apt-get keep it in place of this one.
if dpkg-query -W -f='${Status}' relaxbench 2>/dev/null | grep -q "install ok installed"; then
    "${apt[@]}" remove relaxbench
fi
"${apt[@]}" install --no-install-recommends "$deb"
work=$(mktemp -d)
trap 'dpkg-query -W relaxbench >/dev/null 2>&1 && "${apt[@]}" remove relaxbench; rm -rf "$work"' EXIT
cd "$work"

# The console program, its closing pause ended by the end of its input.
/usr/bin/relaxbench </dev/null >console.txt
grep -q "MFLOPS measured" console.txt

# relaxbench-mpi through the launcher: two shapes of ranks x threads on a
# tiny grid, their reports against the installed schema.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_pml=ob1
tiny=(--json --grid 33x17x29 --sweeps 10 --repeat 5 --warmup 0)
mpirun --oversubscribe --quiet -n 1 /usr/bin/relaxbench-mpi --threads 1 "${tiny[@]}" >1x1.json
mpirun --oversubscribe --quiet -n 2 /usr/bin/relaxbench-mpi --threads 2 "${tiny[@]}" >2x2.json
/usr/bin/python3 - 1x1.json 2x2.json <<'EOF'
import json, sys
import jsonschema
schema = json.load(open("/usr/share/relaxbench/report.schema.json"))
for path in sys.argv[1:]:
    jsonschema.validate(json.load(open(path)), schema)
EOF

# The tools from their installed paths, by the interpreter they name.
for tool in relaxbench-report relaxbench-compare relaxbench-scaling; do
    "/usr/bin/$tool" --help >/dev/null
done
/usr/bin/relaxbench-report -o page.html 1x1.json 2x2.json
/usr/bin/relaxbench-compare 1x1.json 2x2.json
[ "$(grep -o '<svg' page.html | wc -l)" -eq 8 ]
grep -q "Scaling" page.html

"${apt[@]}" remove relaxbench
[ ! -e /usr/bin/relaxbench-mpi ] && [ ! -e /usr/share/relaxbench/report.schema.json ]
echo "the package installs, runs and is removed: $(basename "$deb")"
