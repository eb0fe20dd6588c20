#!/bin/bash
# Lost standard output: a script whose output cannot be written (a full
# disk) ends at once with one line on standard error and status 1; one whose
# reader goes away (a broken pipe) ends quietly, as command-line tools do.
# Usage: lost_output.sh <qvlang>
set -u
qv="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

# Writes without end, from the main script and from a thread at once.
cat >"$tmp/writer.qvc" <<'QVC'
$i: 0
while true
    @echo "line ", $i
    $i++
QVC
cat >"$tmp/threads.qvc" <<'QVC'
$t: @thread_start "writer.qvc", ""
@include "writer.qvc"
QVC

for script in writer.qvc threads.qvc; do
  (cd "$tmp" && timeout 20 "$qv" "$script" >/dev/full 2>"$tmp/err")
  status=$?
  if [ "$status" -ne 1 ] ||
     [ "$(cat "$tmp/err")" != "qvlang: cannot write to standard output: No space left on device" ]; then
    echo "FAILED: $script > /dev/full: status $status, standard error:"
    cat "$tmp/err"
    fail=1
  fi

  out="$(cd "$tmp" && timeout 20 "$qv" "$script" 2>"$tmp/err" | head -1; echo "status ${PIPESTATUS[0]}")"
  if [ "$out" != $'line 0\nstatus 141' ] || [ -s "$tmp/err" ]; then
    echo "FAILED: $script | head -1: output and status:"
    echo "$out"
    echo "standard error:"
    cat "$tmp/err"
    fail=1
  fi
done
exit "$fail"
