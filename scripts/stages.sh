# Sourced by the test command and CI: runs each stage, times it, and prints every stage's time
# when the run ends, passed or failed. A run started by another (CI runs the test command) adds
# its stages to the other's table, printed once at the very end.

if [ -z "${STAGE_TIMES:-}" ]; then
  STAGE_TIMES=$(mktemp)
  export STAGE_TIMES
  stages_started=$SECONDS
  print_stages() {
    local status=$? name seconds result total=$((SECONDS - stages_started))
    echo
    echo "Time each stage took:"
    while IFS=$'\t' read -r name seconds result; do
      printf '  %-44s %3dm%02ds  %s\n' "$name" $((seconds / 60)) $((seconds % 60)) "$result"
    done <"$STAGE_TIMES"
    printf '  %-44s %3dm%02ds\n' "whole run" $((total / 60)) $((total % 60))
    rm -f "$STAGE_TIMES"
    return "$status"
  }
  trap print_stages EXIT
fi

# stage NAME COMMAND...: runs the command as one stage; fails as it fails.
stage() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  local result=ok
  [ "$status" -eq 0 ] || result="failed ($status)"
  printf '%s\t%d\t%s\n' "$name" $((SECONDS - started)) "$result" >>"$STAGE_TIMES"
  return "$status"
}
