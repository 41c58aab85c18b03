#!/usr/bin/env bash
# The service's user unit as systemd reads it, and its sandbox's exposure score. No user manager
# runs here, so both are systemd-analyze's offline checks: verify, and security --offline (which
# scores a user unit as if it ran as root, so User= and RemoveIPC= count against it).
# Usage: unit_test.sh SYSTEMD_ANALYZE UNIT PROGRAM
set -euo pipefail
analyze=$1
unit=$2
program=$3
# Exposure in tenths, 0 (closed) to 100 (open); the listening socket and reading the home folder
# keep it above 10.
threshold=15

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch"
# verify wants the program the unit runs to exist: the one just built stands in for it.
sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$scratch/${unit##*/}"
"$analyze" verify --user "$scratch/${unit##*/}"
if ! report=$("$analyze" security --offline=yes --user --threshold="$threshold" --no-pager \
  "$scratch/${unit##*/}"); then
  echo "$report"
  echo "unit_test: the unit's exposure is above ${threshold%?}.${threshold: -1}" >&2
  exit 1
fi
grep -v '^✓' <<<"$report" || true

# What the score cannot show: it comes back after a failure, its data folder is made for it and
# is the one writable place, and enabling ties it to the user's session.
status=0
for setting in Restart=on-failure StateDirectory=orrin-preview-service ProtectSystem=strict \
  WantedBy=default.target; do
  if ! grep -qxF "$setting" "$unit"; then
    echo "unit_test: the unit lacks $setting" >&2
    status=1
  fi
done
exit "$status"
