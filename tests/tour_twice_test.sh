#!/usr/bin/env bash
# The tour played twice with the same frame length reaches every event (each
# count above 0), meets no script error or sanitizer report, and prints the
# same events and leaves the same race trace, byte for byte, both times; the
# second run changes what must not matter (scripts/tour --perturb: the window
# size, the heap's layout, the rasteriser's threads, the mixer's period). With
# "--short" (the sanitizer build, where a run costs many times more) the
# first level is played once and only its errors and reports fail.
set -euo pipefail
project=$1
tree=$2
short=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$short" = "--short" ]; then
  "$project/scripts/tour" --build "$tree" --keep "$work/once" --short
  exit 0
fi
for run in first second; do
  perturb=()
  if [ "$run" = second ]; then
    perturb=(--perturb)
  fi
  if ! "$project/scripts/tour" --build "$tree" --keep "$work/$run" "${perturb[@]}" \
    >/dev/null 2>"$work/$run.err"; then
    echo "the $run tour failed:" >&2
    cat "$work/$run.err" >&2
    exit 1
  fi
done
status=0
for file in tour.txt trace.txt; do
  if ! cmp -s "$work/first/$file" "$work/second/$file"; then
    echo "the two tours differ in $file:" >&2
    diff "$work/first/$file" "$work/second/$file" | head -20 >&2 || true
    status=1
  fi
done
cat "$work/first/tour.txt"
exit "$status"
