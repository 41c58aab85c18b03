#!/usr/bin/env bash
# The package holds exactly the files the install rules name (an install of the same build into
# a scratch root), with the listed modes, owned by root, and no maintainer scripts.
# Usage: deb_contents_test.sh BUILD_DIR LIST
set -euo pipefail
build=$1
list=$2
deb=$(echo "$build"/deb/*.deb)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# What the install rules put under the package's prefix.
DESTDIR="$scratch/root" cmake --install "$build" >/dev/null
installed=$(cd "$scratch/root" && find . ! -type d | sed 's|^\./||' | sort)
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 !~ /^d/ {print $NF}' |
  sed 's|^\./||' | sort)
if ! diff -u <(echo "$installed") <(echo "$packaged"); then
  echo "deb_contents: the package and the install rules differ (- installed, + packaged)" >&2
  status=1
fi

# Modes and owners as tar keeps them: -rwxr-xr-x becomes 755.
modes=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 !~ /^d/ {
    m = 0; p = substr($1, 2, 9)
    for (i = 1; i <= 9; i++) m = m * 2 + (substr(p, i, 1) != "-")
    printf "%o %s %s\n", m, $2, $NF }' | sed 's| \./| |' | sort -k3)
expected=$(sort -k2 "$list" | awk '{print $1, "root/root", $2}')
if ! diff -u <(echo "$expected") <(echo "$modes"); then
  echo "deb_contents: modes or owners differ from $list (- listed, + packaged)" >&2
  status=1
fi
folders=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
if [ -n "$folders" ]; then
  printf 'deb_contents: folders without mode 755:\n%s\n' "$folders" >&2
  status=1
fi

# Only the control file and the checksums: installing runs nothing of ours.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | sed 's|^\./||' | grep -v '^$' | sort | xargs)
if [ "$control" != "control md5sums" ]; then
  echo "deb_contents: control archive holds: $control" >&2
  status=1
fi

# The libraries come from dpkg-shlibdeps: the package of every library the programs need is a
# dependency; curl, which the app runs, is named by hand.
dpkg-deb -x "$deb" "$scratch/unpacked"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
needed=(curl)
libraries=$(ldconfig -p)
for program in "$scratch"/unpacked/usr/bin/*; do
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v so="$soname" '$1 == so {print $NF; exit}' <<<"$libraries")
    owner=""
    for file in "$path" "$(realpath "$path")"; do
      [ -n "$owner" ] || owner=$(dpkg -S "$file" 2>/dev/null | head -1 | cut -d: -f1) || true
    done
    if [ -z "$owner" ]; then
      echo "deb_contents: no package holds $soname, which ${program##*/} needs" >&2
      status=1
    fi
    needed+=("$owner")
  done
done
for package in $(printf '%s\n' "${needed[@]}" | sort -u); do
  if ! grep -qFx "$package" <<<"$depended"; then
    echo "deb_contents: Depends lacks $package" >&2
    status=1
  fi
done
exit "$status"
