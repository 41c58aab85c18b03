#!/usr/bin/env bash
# Makes the Debian package of a build configured with the package preset, afresh.
# Usage: build_deb.sh BUILD_DIR
set -euo pipefail
build=$1
# The package's folders keep the modes of the staging tree, which the umask sets.
umask 022
rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -B "$build/deb" >"$build/cpack.log" ||
  { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/deb/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "build_deb: expected one package in $build/deb" >&2
  exit 1
fi
echo "${debs[0]}"
dpkg-deb --field "${debs[0]}" Package Version Depends Recommends Installed-Size
