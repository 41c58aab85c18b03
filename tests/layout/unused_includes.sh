#!/usr/bin/env bash
# Every #include in the files the build compiles is used: clang-tidy's include cleaner over each
# of them. Only its unused-include findings count; a header reached through another is allowed.
# Usage: unused_includes.sh CLANG_TIDY BUILD_DIR SOURCE_DIR
set -euo pipefail
tidy=$1 build=$2 root=$3

if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "$tidy is not installed: run scripts/setup"
  exit 1
fi

mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$build" <<'PY'
import json, os, sys
commands, root, build = sys.argv[1], os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
seen = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep) and not path.startswith(build + os.sep):
        seen.add(path)
print("\n".join(sorted(seen)))
PY
)
if ((${#files[@]} == 0)); then
  echo "no sources in $build/compile_commands.json"
  exit 1
fi

# Boost declares its functions in one header and defines them in an impl/ header, which the
# cleaner takes for the provider, so Boost's headers are not judged.
config='{CheckOptions: {misc-include-cleaner.IgnoreHeaders: "boost/.*"}}'
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${files[@]}" |
  xargs -P 4 -n 8 "$tidy" -p "$build" --checks='-*,misc-include-cleaner' --config="$config" \
    --quiet >"$out" 2>/dev/null || true

# A file the cleaner cannot parse hides its findings, so a parse error fails too.
if grep -E 'is not used directly|error:' "$out" | sed "s|$root/||" | sort -u | grep .; then
  echo "unused includes above (or files the cleaner could not read): drop them"
  exit 1
fi
echo "${#files[@]} files: every include is used"
