#!/usr/bin/env bash
# The Linux programs, and the page built into the app, never name the Mac, and carry none of
# macOS's own facilities (the Keychain's security program, sw_vers, sysctl). The programs after
# --advising give advice on building apps, where a Mac is a platform a person may target: there
# only a text that names the machine the program runs on counts.
# Usage: linux_words_test.sh PROGRAM... [--advising PROGRAM...]
set -euo pipefail
status=0
words='\bMac\b|Keychain|sw_vers|sysctl|/usr/bin/security'
for program in "$@"; do
  if [ "$program" = "--advising" ]; then
    words="this Mac|Keychain|sw_vers|sysctl|/usr/bin/security"
    continue
  fi
  found=$(strings -a "$program" | grep -E "$words" || true)
  if [ -n "$found" ]; then
    echo "$program holds macOS's words:" >&2
    echo "$found" | head -5 >&2
    status=1
  fi
done
exit $status
