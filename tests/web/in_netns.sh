#!/usr/bin/env bash
# Runs a command in a network namespace of its own, whose only addresses are
# loopback and a private one on a veth pair that leads nowhere: a page served
# there is no secure context, and nothing it sends leaves this namespace.
# The address is given to the command in TYPESABER_TEST_ADDRESS. Where no
# namespace can be made (no root and no user namespaces), the command runs
# as it is, without that variable.
#
#   in_netns.sh COMMAND [ARG...]
set -euo pipefail
setup='ip link set lo up && ip link add tsv0 type veth peer name tsv1 &&
       ip addr add 10.213.0.1/24 dev tsv0 && ip link set tsv1 up && ip link set tsv0 up'
ns=(unshare --net)
[ "$(id -u)" -eq 0 ] || ns=(unshare --user --map-root-user --net)
if "${ns[@]}" bash -c "$setup" 2>/dev/null; then
  exec "${ns[@]}" bash -c "$setup && TYPESABER_TEST_ADDRESS=10.213.0.1 exec \"\$@\"" bash "$@"
fi
echo "in_netns: no network namespace can be made here; running without a private address" >&2
exec "$@"
