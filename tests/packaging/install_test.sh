#!/usr/bin/env bash
# `cmake --install` of a build into a scratch prefix: exactly the files of the list, with its
# modes, and every folder 755. Folders take the umask, as with any install, so it is the usual one.
# Usage: install_test.sh BUILD_DIR LIST
set -euo pipefail
build=$1
list=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
umask 022
cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log"

status=0
files=$(cd "$scratch" && find usr ! -type d -printf '%m %p\n' | sort)
if ! diff -u <(sort "$list") <(echo "$files"); then
  echo "install_test: the installed files differ from $list (- listed, + installed)" >&2
  status=1
fi
folders=$(cd "$scratch" && find usr -type d ! -perm 755 -printf '%m %p\n')
if [ -n "$folders" ]; then
  printf 'install_test: folders without mode 755:\n%s\n' "$folders" >&2
  status=1
fi
exit "$status"
