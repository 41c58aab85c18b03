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
# -displayfd picks a free display number without racing other tests for it.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" \
  >/dev/null 2>&1 &
xvfb=$!
read -r number <"$dir/display"
export DISPLAY=":$number"
export XDG_RUNTIME_DIR="$dir"
dbus-run-session -- "$@" 2> >(grep -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon' >&2)
