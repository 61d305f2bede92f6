#!/usr/bin/env bash
# Fails when the benchmarks' GL call counter (bench/GLCallCounter.h) misses an
# entry point the GL device calls, so that its calls per draw would leave
# calls out, or lists one the device no longer calls. The frame recorder's
# read-backs, made only while a frame is recorded, are not counted.
root=$1
gfx=$root/src/platform/gfx
used=$(find "$gfx" -name '*.cpp' -not -name GLFrameRecorder.cpp -o -name '*.h' |
  xargs grep -ohE '\bgl[A-Z][A-Za-z0-9]*\(' | tr -d '(' | sort -u)
listed=$(grep -oE 'X\(gl[A-Za-z0-9]*\)' "$root/bench/GLCallCounter.h" | sed 's/^X(//; s/)$//' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$used") <(printf '%s\n' "$listed"))
unused=$(comm -13 <(printf '%s\n' "$used") <(printf '%s\n' "$listed"))
status=0
if [ -n "$missing" ]; then
  echo "entry points the device calls that the counter does not count:"
  echo "$missing"
  status=1
fi
if [ -n "$unused" ]; then
  echo "entry points the counter lists that the device does not call:"
  echo "$unused"
  status=1
fi
exit $status
