#!/usr/bin/env bash
# The build identifier as configuring gives it: git describe of a checkout (clean, dirty, with a
# tag), "unknown" without git, the value given when one is, and a refusal of characters that
# cannot stand in the program's string literal.
# Usage: build_id_test.sh CMAKE BUILD_ID_MODULE
set -euo pipefail
cmake=$1
module=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# A project of nothing but the module, in SOURCE; prints what the identifier came out as.
identify() {
  local source=$1
  shift
  cat >"$source/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
set(PREVIEW_BUILD_ID "" CACHE STRING "")
include($module)
file(WRITE \${CMAKE_BINARY_DIR}/id "\${PREVIEW_BUILD_ID_TEXT}")
CMAKE
  rm -rf "$source/.build"
  "$cmake" -S "$source" -B "$source/.build" "$@" >"$scratch/log" 2>&1 || return 1
  cat "$source/.build/id"
}
expect() {
  local what=$1 wanted=$2 got=$3
  if [ "$got" != "$wanted" ]; then
    echo "build_id: $what gave \"$got\", not \"$wanted\"" >&2
    status=1
  fi
}

plain="$scratch/plain"
mkdir -p "$plain"
expect "a folder without git" "unknown" "$(identify "$plain")"
expect "a given identifier" "nightly-7" "$(identify "$plain" -DPREVIEW_BUILD_ID=nightly-7)"
if identify "$plain" '-DPREVIEW_BUILD_ID=a"b' >/dev/null; then
  echo "build_id: a quote in the identifier was taken" >&2
  status=1
fi

repo="$scratch/repo"
mkdir -p "$repo"
git() { command git -C "$repo" -c user.name=t -c user.email=t@localhost "$@"; }
git init -q
echo one >"$repo/file"
echo ".build/" >"$repo/.gitignore"
expect "a repository without commits" "unknown" "$(identify "$repo")"
git add -A
git commit -q -m one
hash=$(git rev-parse --short HEAD)
expect "a clean checkout" "$hash" "$(identify "$repo")"
echo two >"$repo/file"
expect "a changed checkout" "$hash-dirty" "$(identify "$repo")"
git commit -q -am two
git tag -a v0.1.0 -m v0.1.0
expect "a tagged commit" "v0.1.0" "$(identify "$repo")"
exit "$status"
