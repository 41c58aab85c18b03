#!/usr/bin/env bash
# The Linux programs, and the page built into the app, never name the Mac, and carry none of
# macOS's own facilities (the Keychain's security program, sw_vers, sysctl).
# Usage: linux_words_test.sh PROGRAM...
set -euo pipefail
status=0
for program in "$@"; do
  found=$(strings -a "$program" | grep -wE 'Mac|Keychain|sw_vers|sysctl|/usr/bin/security' || true)
  if [ -n "$found" ]; then
    echo "$program holds macOS's words:" >&2
    echo "$found" | head -5 >&2
    status=1
  fi
done
exit $status
