#!/bin/sh
# Open MPI's remote shell for hosts that are network namespaces on this
# machine: "agent ADDRESS COMMAND..." runs COMMAND the way ssh would on the
# host with that address, inside the namespace that owns it and under that
# host's name. NAMESPACE_HOSTS names a file of "address namespace hostname"
# lines, so that two runs at once with the same addresses never meet.
address=$1
shift
while read -r owned namespace name; do
  if [ "$owned" = "$address" ]; then
    # A UTS namespace of its own per process started, since the network
    # namespace carries no host name.
    exec ip netns exec "$namespace" unshare --uts sh -c 'hostname "$0" && exec sh -c "$1"' "$name" "$*"
  fi
done < "${NAMESPACE_HOSTS:?names no host file}"
echo "namespace_rsh_agent: no host owns $address" >&2
exit 255
