#!/usr/bin/env bash
# Lists the registered script functions that no recorded process called:
# neither the tour (the demo's scripts and the tour's own) nor the script
# function tests that check what a function did. The records are the files of
# MUD_SCRIPT_CALLS_FILE in <records>; the list is printed and written to
# <list>, and the status is 1 when it is not empty (or a record is missing).
#
#   check_script_functions_reached.sh <names program> <records> <list>
set -euo pipefail
export LC_ALL=C
names=$1
records=$2
list=$3
for record in tour.txt tests.txt; do
  if [ ! -s "$records/$record" ]; then
    echo "no calls recorded in $records/$record" >&2
    exit 1
  fi
done
registered=$("$names")
reached=$(sort -u "$records/tour.txt" "$records/tests.txt")
comm -23 <(sort <<<"$registered") <(echo "$reached") >"$list"
count=$(wc -l <"$list")
echo "$(wc -l <<<"$registered") script functions registered, $count reached by neither the tour nor a test:"
cat "$list"
[ "$count" -eq 0 ]
