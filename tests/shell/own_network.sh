#!/usr/bin/env bash
# Runs a program in a network of its own (loopback only), so it may listen on the app's built-in
# service port whatever else runs on this machine. Without a way to make one, runs it in the
# machine's network, one such program at a time, as they would meet on that port.
set -euo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

inside='ip link set lo up && exec "$@"'
shared=(flock /tmp/.orrin-shared-network.lock)
if ! command -v ip >/dev/null 2>&1; then
  exec "${shared[@]}" "$@"
elif [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n bash -c "$inside" bash "$@"
elif unshare -rn true 2>/dev/null; then
  exec unshare -rn bash -c "$inside" bash "$@"
fi
exec "${shared[@]}" "$@"
