# Sourced by the test command and CI: runs each stage, times it, and prints every stage's wall
# and CPU time (user + system, of every process it waited for) when the run ends, passed or
# failed. A run started by another (CI runs the test command) adds
# its stages to the other's table, printed once at the very end.

if [ -z "${STAGE_TIMES:-}" ]; then
  STAGE_TIMES=$(mktemp)
  export STAGE_TIMES
  stages_started=$SECONDS
  print_stages() {
    local status=$? name seconds cpu result total=$((SECONDS - stages_started)) cpu_total=0
    echo
    printf 'Time each stage took:%32s %7s %7s\n' "" wall cpu
    while IFS=$'\t' read -r name seconds cpu result; do
      printf '  %-44s %3dm%02ds %3dm%02ds  %s\n' "$name" $((seconds / 60)) $((seconds % 60)) \
        $((cpu / 60)) $((cpu % 60)) "$result"
      cpu_total=$((cpu_total + cpu))
    done <"$STAGE_TIMES"
    printf '  %-44s %3dm%02ds %3dm%02ds\n' "whole run" $((total / 60)) $((total % 60)) \
      $((cpu_total / 60)) $((cpu_total % 60))
    rm -f "$STAGE_TIMES"
    return "$status"
  }
  trap print_stages EXIT
fi

# children_cpu VAR: sets VAR to the seconds of CPU this shell's waited-for children have used,
# from the kernel's cutime + cstime (fields 16 and 17 of /proc/PID/stat, after the name).
children_cpu() {
  local stat fields
  read -r stat </proc/$BASHPID/stat
  read -ra fields <<<"${stat##*) }"
  printf -v "$1" %d $(((fields[13] + fields[14]) / clock_ticks))
}
clock_ticks=$(getconf CLK_TCK)

# stage NAME COMMAND...: runs the command as one stage; fails as it fails.
stage() {
  local name=$1 started=$SECONDS cpu_started cpu_ended status=0
  children_cpu cpu_started
  shift
  "$@" || status=$?
  local result=ok
  children_cpu cpu_ended
  local cpu=$((cpu_ended - cpu_started))
  [ "$status" -eq 0 ] || result="failed ($status)"
  printf '%s\t%d\t%d\t%s\n' "$name" $((SECONDS - started)) "$cpu" "$result" >>"$STAGE_TIMES"
  return "$status"
}
