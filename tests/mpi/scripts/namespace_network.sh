# Sourced by the checks across hosts in network namespaces: the hosts'
# addresses, the remote shell that enters them, the steps that make the
# network (a check is skipped, status 77, where one cannot be made) and the
# cleanup that takes away, on every way out, every namespace made and
# whatever still runs in one. Sets agent, subnet, hosts, work and
# namespaces; a check that has more to stop defines stop_own, called first.
#
#   source namespace_network.sh PREFIX

agent="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/namespace_rsh_agent.sh"
subnet=198.18.0.0/24
hosts=(198.18.0.1 198.18.0.2 198.18.0.3)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

((EUID == 0)) || skip "making network namespaces takes root"
for tool in ip unshare hostname timeout; do
  command -v "$tool" >/dev/null || skip "no '$tool' here (ip is Debian's iproute2)"
done

# The process id keeps the names of two runs at once apart; the addresses
# need not differ, since each run has a bridge of its own.
prefix=$1$$
namespaces=()
work=$(mktemp -d)

cleanup() {
  local status=$? ns pids
  ! declare -F stop_own >/dev/null || stop_own
  for ns in "${namespaces[@]}"; do
    # Whatever still runs in a namespace of ours was started by this run.
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || echo "could not delete namespace $ns" >&2
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# One step of making the network; where one cannot be made, the check is
# skipped with what the system said.
net() {
  "$@" 2>"$work/net.err" || skip "cannot make the test network here: '$*' says: $(cat "$work/net.err")"
}
make_namespace() {
  net ip netns add "$1"
  namespaces+=("$1")
  net ip -n "$1" link set lo up
}
