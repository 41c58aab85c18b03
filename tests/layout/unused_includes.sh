#!/usr/bin/env bash
# Every #include in the files the build compiles is used: clang-tidy's include cleaner over each
# of them. Only its unused-include findings count; a header reached through another is allowed.
# The files are dealt into SHARDS tests of one cleaner each, so the test runner spreads them.
# Usage: unused_includes.sh CLANG_TIDY BUILD_DIR SOURCE_DIR SHARD SHARDS
set -euo pipefail
tidy=$1 build=$2 root=$3 shard=$4 shards=$5
# The precompiled headers come from the clang the cleaner is part of.
clang=${tidy/clang-tidy/clang++}

for tool in "$tidy" "$clang"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: run scripts/setup"
    exit 1
  fi
done

# A unity build's database names its combined files, each including the sources it compiles:
# each source gets the combined file's command. The database the cleaner reads is made here.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$build" "$database" \
  "$shard" "$shards" "$clang" <<'PY'
import fcntl, hashlib, json, os, re, shlex, shutil, subprocess, sys
commands, root, build, database = sys.argv[1], *map(os.path.realpath, sys.argv[2:5])
shard, shards, clang = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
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
mine = sorted(entries)[shard::shards]

# Parsing nlohmann/json and Boost.Asio again for every file is much of the time, so a file that
# includes them gets a precompiled header of those of these few it includes itself: it declares
# nothing the file would not see. Not gtest's or glib's headers: the cleaner reads their IWYU
# pragmas and "include the public header" guards while it parses, which a precompiled one skips.
heavy = ["nlohmann/json.hpp", "boost/asio/any_io_executor.hpp", "boost/asio/awaitable.hpp",
         "boost/asio/co_spawn.hpp", "boost/asio/io_context.hpp"]
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

def flags(entry):
    """The flags that can change the heavy headers (not the project's folders and paths, nor the
    macros of gtest and httplib), and the folders of the file's own headers."""
    words = shlex.split(entry["command"])
    kept, folders, skip = [], [os.path.dirname(entry["file"])], False
    for word in words[1:]:
        if skip or word in ("-c", "-o", entry["file"]):
            skip = word == "-o"
        elif word.startswith("-I") and inside(os.path.realpath(word[2:]), root):
            folders.append(os.path.realpath(word[2:]))
        elif not re.match(r"-isystem|/|-D(GTEST_|CPPHTTPLIB_|.*" + re.escape(root) + ")", word):
            kept.append(word)
    return tuple(kept), folders

def reached(source, folders, seen):
    """The system headers a source and the project headers it includes name."""
    if source in seen:
        return set()
    seen.add(source)
    found = set()
    for kind, name in include.findall(open(source).read()):
        here = [os.path.dirname(source)] if kind == '"' else []
        local = [p for p in (os.path.join(f, name) for f in here + folders) if os.path.isfile(p)]
        found |= reached(os.path.realpath(local[0]), folders, seen) if local else {name}
    return found

def inputs_of(pch):
    """The files a precompiled header was built from, from the compiler's dependency list."""
    return open(pch + ".d").read().replace("\\\n", " ").split()[1:]

# The cleaner credits a C or POSIX header with what its bits/ headers declare by walking up from
# them, and with a type several of them define by where it was first defined; neither holds when a
# precompiled header has included them first: not for files that include one.
posix = re.compile(r"[^/]*\.h|(sys|netinet|arpa|linux|net|bits|asm)/.*")
groups = {}
for source in mine:
    if any(kind == "<" and posix.fullmatch(name)
           for kind, name in include.findall(open(source).read())):
        continue
    key, folders = flags(entries[source])
    headers = tuple(h for h in heavy if h in reached(source, folders, set()))
    if headers:
        groups.setdefault((key, headers), []).append(source)

cache = os.path.join(build, "unused_includes")
os.makedirs(cache, exist_ok=True)
tool = shutil.which(clang)
for (key, headers), sources in groups.items():
    text = "".join(f"#include <{h}>\n" for h in headers)
    name = hashlib.sha256(repr((key, text, tool, os.stat(tool).st_mtime)).encode()).hexdigest()[:16]
    header, pch = os.path.join(cache, name + ".hpp"), os.path.join(cache, name + ".pch")
    # The shards share each header: the first to need it builds it, the others wait for it. It is
    # kept while none of the files it was built from has changed since.
    with open(pch + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            built = os.stat(pch).st_mtime
            fresh = all(os.stat(p).st_mtime <= built for p in inputs_of(pch))
        except OSError:
            fresh = False
        if not fresh:
            open(header, "w").write(text)
            # Their own template uses are instantiated once here, not again in every file.
            build_pch = [clang, *key, "-fpch-instantiate-templates", "-x", "c++-header", header,
                         "-o", pch + ".new", "-MD", "-MF", pch + ".d"]
            run = subprocess.run(build_pch, capture_output=True, text=True)
            if run.returncode:
                sys.exit(f"error: {header} does not compile:\n{run.stderr}")
            os.replace(pch + ".new", pch)
    for source in sources:
        compiler, rest = entries[source]["command"].split(" ", 1)
        entries[source]["command"] = f"{compiler} -include-pch {pch} {rest}"

json.dump(list(entries.values()), open(os.path.join(database, "compile_commands.json"), "w"))
print("\n".join(mine))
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
