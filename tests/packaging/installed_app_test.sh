#!/usr/bin/env bash
# The package as a user gets it, without installing it on this machine: unpacked into a scratch
# root, the service started with its unit's own ExecStart line (paths mapped into the root), the
# app started from the root on this display. A name typed in the window brings Orrin's greeting
# by that name. Runs on a display and in a network of its own.
# Then the app opened as from the menu with nothing on its address: it starts the packaged service
# beside it, greets by name (a picture of the window is kept in BUILD_DIR/artifacts/packaging),
# and quitting leaves nothing listening.
# Usage: installed_app_test.sh BUILD_DIR SERVICE_URL
set -euo pipefail
build=$1
url=${2%/}
deb=$(echo "$build"/deb/*.deb)
name="Ada"
greeting="Hi $name, I'm Orrin."

scratch=$(mktemp -d)
service=""
app=""
stop() {
  for pid in $app $service; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
fail() {
  echo "installed_app: $*" >&2
  for log in service app; do
    [ -s "$scratch/$log.log" ] && { echo "--- $log:"; tail -20 "$scratch/$log.log"; } >&2
  done
  exit 1
}

root="$scratch/root"
# The packaged services running now.
own_service() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$root/usr/bin/orrin-preview-service" ] &&
      echo "${proc#/proc/}"
  done
  return 0
}
dpkg-deb -x "$deb" "$root"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_STATE_HOME="$scratch/home/.local/state" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_DATA_DIRS="$root/usr/share:/usr/share"
mkdir -p "$HOME"

# The unit's ExecStart, word by word: the specifiers it uses for a user's manager, and the
# package's own files found in the root.
unit="$root/usr/lib/systemd/user/orrin-preview-service.service"
[ -f "$unit" ] || fail "the package has no user unit"
line=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(grep -c '^ExecStart=' "$unit")" -eq 1 ] || fail "the unit has not exactly one ExecStart"
mkdir -p "$XDG_STATE_HOME/orrin-preview-service"
command=()
for word in $line; do
  word=${word//%S/$XDG_STATE_HOME}
  word=${word//%h/$HOME}
  case $word in
    *%*) fail "ExecStart uses a specifier this test does not map: $word" ;;
    /*) [ -e "$root$word" ] && word="$root$word" ;;
  esac
  command+=("$word")
done
[ "${command[0]}" = "$root/usr/bin/orrin-preview-service" ] ||
  fail "ExecStart runs ${command[0]}, not the packaged service"

"${command[@]}" >"$scratch/service.log" 2>&1 &
service=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$scratch/service.log" && break
  kill -0 "$service" 2>/dev/null || fail "the service ended at its start"
  sleep 0.1
done
grep -qF "listening on $url " "$scratch/service.log" ||
  fail "the service is not listening where the app looks for it"

"$root/usr/bin/orrin-preview" >"$scratch/app.log" 2>&1 &
app=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Orrin Preview$' 2>/dev/null |
    head -1) && [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "the app ended at its start"
  sleep 0.1
done
[ -n "$window" ] || fail "no window came"

# The window is the one the desktop entry promises: its class, and the packaged icon found
# through the data folders.
entry="$root/usr/share/applications/com.orrinapp.preview.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
classes=$(xprop -id "$window" WM_CLASS)
grep -qF "\"$wm_class\"" <<<"$classes" || fail "$classes, but the entry says $wm_class"
icon=$(xprop -id "$window" _NET_WM_ICON)
grep -q "^_NET_WM_ICON(CARDINAL)" <<<"$icon" || fail "the window has no icon: $icon"

# The page's text: a click on the page's top bar (below the menu bar) leaves the composer, then
# select all and copy.
page_text() {
  xdotool windowfocus --sync "$window" mousemove --window "$window" 600 50 click 1 \
    key ctrl+a ctrl+c >/dev/null 2>&1 || true
  xclip -o -selection clipboard 2>/dev/null || true
}
shows() {
  for _ in $(seq 1 150); do
    page_text | grep -qF "$1" && return 0
    sleep 0.2
  done
  return 1
}
shows "what should I call you?" || fail "the page did not greet: $(page_text)"
# Back into the composer, at the foot of the conversation, to give the name.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 200 $((HEIGHT - 60)) click 1
xdotool type --delay 15 "$name"
xdotool key Return
shows "$greeting" || fail "no greeting by name: $(page_text)"
grep -q "^/v1/interview ok " "$scratch/service.log" || fail "the service logged no turn"
[ "$(own_service)" = "$service" ] || fail "the app started a service beside the one there: $(own_service)"

xdotool windowfocus --sync "$window" key ctrl+q
wait "$app" || fail "the app ended with status $?"
app=""
kill -TERM "$service"
wait "$service" || fail "the service ended with status $?"
service=""
grep -q "orrin-preview-service: stopped" "$scratch/service.log" || fail "the service did not stop"
echo "installed_app: the greeting came by name from the unpacked package"

# Opened with nothing on its address: the app starts the service beside it.
answering() { curl -s -o /dev/null --max-time 2 "$url/"; }
! answering || fail "something still answers on $url"
unset ORRIN_PREVIEW_START_SERVICE
"$root/usr/bin/orrin-preview" >"$scratch/app.log" 2>&1 &
app=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Orrin Preview$' 2>/dev/null |
    head -1) && [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "the app ended at its start"
  sleep 0.1
done
[ -n "$window" ] || fail "no window came"
started=$(own_service)
[ -n "$started" ] || fail "the app started no service of its own"
shows "what should I call you?" || fail "the page did not greet: $(page_text)"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 200 $((HEIGHT - 60)) click 1
xdotool type --delay 15 "$name"
xdotool key Return
shows "$greeting" || fail "no greeting by name from the app's own service: $(page_text)"
grep -q "^/v1/interview ok " "$HOME/.local/state/com.orrinapp.preview/service.log" ||
  fail "the app's own service logged no turn"
xdotool mousemove --window "$window" 600 50 click 1
sleep 1
artifacts="$build/artifacts/packaging"
mkdir -p "$artifacts"
/usr/bin/python3 - "$window" "$artifacts/installed-app-own-service.png" <<'PY' || fail "no picture of the window"
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11
display = Gdk.Display.get_default()
window = GdkX11.X11Window.foreign_new_for_display(display, int(sys.argv[1]))
picture = Gdk.pixbuf_get_from_window(window, 0, 0, window.get_width(), window.get_height())
picture.savev(sys.argv[2], "png", [], [])
PY
xdotool windowfocus --sync "$window" key ctrl+q
wait "$app" || fail "the app ended with status $?"
app=""
! answering || fail "something still answers on $url after quitting"
for pid in $started; do
  [ ! -e "/proc/$pid" ] || grep -q ') Z' "/proc/$pid/stat" || fail "the app's service $pid outlived it"
done
echo "installed_app: the app started its own service, greeted by name, and took it along at its end"
