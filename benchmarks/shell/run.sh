#!/usr/bin/env bash
# Runs the window benchmark on a virtual display: cd to a release build folder, or give it.
#   benchmarks/shell/run.sh [BUILD_DIR] [benchmark options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
shift || true
exec "$here/../../tests/shell/on_display.sh" "$build/benchmarks/shell/shell_window_bench" "$@"
