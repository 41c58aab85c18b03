#!/usr/bin/env bash
# Every #include in the files the build compiles is used: clang-tidy's include cleaner over each
# of them. Only its unused-include findings count; a header reached through another is allowed.
# The files are dealt into SHARDS tests of one cleaner each, so the test runner spreads them.
# Usage: unused_includes.sh CLANG_TIDY BUILD_DIR SOURCE_DIR SHARD SHARDS
set -euo pipefail
tidy=$1 build=$2 root=$3 shard=$4 shards=$5

if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "$tidy is not installed: run scripts/setup"
  exit 1
fi

# A unity build's database names its combined files, each including the sources it compiles:
# each source gets the combined file's command. The database the cleaner reads is made here.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$build" "$database" \
  "$shard" "$shards" <<'PY'
import json, os, re, sys
commands, root, build, database = sys.argv[1], *map(os.path.realpath, sys.argv[2:5])
shard, shards = int(sys.argv[5]), int(sys.argv[6])
inside = lambda path, folder: path.startswith(folder + os.sep)
entries = {}
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    sources = [path]
    if inside(path, build) and re.search(r"/unity_\d+_cxx\.cxx$", path):
        sources = re.findall(r'^#include "(.*)"$', open(path).read(), re.M)
    command = entry["command"].replace(" -Wno-subobject-linkage", "")
    for source in map(os.path.realpath, sources):
        if inside(source, root) and not inside(source, build) and source not in entries:
            entries[source] = dict(entry, file=source, command=command.replace(path, source))
json.dump(list(entries.values()), open(os.path.join(database, "compile_commands.json"), "w"))
print("\n".join(sorted(entries)[shard::shards]))
PY
)
if ((${#files[@]} == 0)); then
  echo "no sources in $build/compile_commands.json"
  exit 1
fi

# Boost declares its functions in one header and defines them in an impl/ header, which the
# cleaner takes for the provider, so Boost's headers are not judged.
config='{CheckOptions: {misc-include-cleaner.IgnoreHeaders: "boost/.*"}}'
out="$database/findings"
printf '%s\n' "${files[@]}" |
  xargs -n 4 "$tidy" -p "$database" --checks='-*,misc-include-cleaner' --config="$config" \
    --quiet >"$out" 2>/dev/null || true

# A file the cleaner cannot parse hides its findings, so a parse error fails too.
if grep -E 'is not used directly|error:' "$out" | sed "s|$root/||" | sort -u | grep .; then
  echo "unused includes above (or files the cleaner could not read): drop them"
  exit 1
fi
echo "${#files[@]} files: every include is used"
