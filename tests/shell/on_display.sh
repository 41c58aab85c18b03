#!/usr/bin/env bash
# Runs a program on a virtual display of its own (Xvfb, 1920x1080) with its own session bus.
# Listing the tests needs no display.
set -euo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

# GTK and WebKit keep caches for the life of the process; their leaks are not ours to judge.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset WAYLAND_DISPLAY

dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# A display number of our own. Xvfb takes no lock here, and servers in different network
# namespaces (own_network.sh) never meet on their abstract sockets, so two could share a number;
# the sandboxed web process reaches the display only through the socket file, which must be ours.
# The number is held with a lock of our own for as long as this script runs.
number=""
for candidate in $(seq 20 199); do
  exec 4>"/tmp/.orrin-display-$candidate.lock"
  if flock -n 4 && [ ! -e "/tmp/.X11-unix/X$candidate" ]; then
    number=$candidate
    break
  fi
  exec 4>&-
done
if [ -z "$number" ]; then
  echo "on_display.sh: no free display number" >&2
  exit 1
fi
Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" \
  >/dev/null 2>&1 &
xvfb=$!
# Xvfb says the number once it is ready.
read -r number <"$dir/display"
export DISPLAY=":$number"
export XDG_RUNTIME_DIR="$dir"
dbus-run-session -- "$@" 2> >(grep -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon' >&2)
