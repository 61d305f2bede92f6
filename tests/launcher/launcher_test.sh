#!/usr/bin/env bash
# Runs the launcher in temporary folders with a stand-in game ("Mudcrusher", a
# script that logs and sleeps) and a stand-in "xdg-open" first on the PATH that
# logs its arguments and whether the game was still running.
set -euo pipefail
launcher=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export EVENTS=$work/events.txt

mkdir "$work/bin" "$work/failbin" "$work/nobin" "$work/game" "$work/elsewhere"
cat > "$work/bin/xdg-open" <<'SH'
#!/bin/sh
state=ended
if [ -f "$EVENTS.pid" ] && kill -0 "$(cat "$EVENTS.pid")" 2>/dev/null; then state=running; fi
echo "open $# $1 game-$state" >> "$EVENTS"
SH
cat > "$work/failbin/xdg-open" <<'SH'
#!/bin/sh
echo "open-failed $1" >> "$EVENTS"
exit 3
SH
cat > "$work/game/Mudcrusher" <<'SH'
#!/bin/sh
echo $$ > "$EVENTS.pid"
echo "game-start $# $(pwd)" >> "$EVENTS"
/bin/sleep 0.5
echo "game-end" >> "$EVENTS"
SH
chmod +x "$work/bin/xdg-open" "$work/failbin/xdg-open" "$work/game/Mudcrusher"
system_path=/usr/bin:/bin

fail() {
  echo "FAIL: $1"
  echo "--- events"; cat "$EVENTS" 2>/dev/null || true
  echo "--- stderr"; cat "$work/err.txt" 2>/dev/null || true
  exit 1
}

# run [-s status] <folder> <PATH> [launcher arguments...]: runs the launcher,
# insists on the exit code (0 unless given).
run() {
  local expected=0
  if [ "$1" = "-s" ]; then
    expected=$2
    shift 2
  fi
  local dir=$1 path=$2
  shift 2
  rm -f "$EVENTS" "$EVENTS.pid"
  local status=0
  (cd "$dir" && PATH=$path "$launcher" "$@" 2> "$work/err.txt") || status=$?
  [ "$status" -eq "$expected" ] || fail "exit code $status, expected $expected"
}

# The game runs to its end first, then the page opens; arguments reach neither.
run "$work/game" "$work/bin:$system_path" --page https://attacker.example/ x
expected="game-start 0 $work/game
game-end
open 1 $page game-ended"
[ "$(cat "$EVENTS")" = "$expected" ] || fail "game then page"
[ ! -s "$work/err.txt" ] || fail "nothing on stderr when all went well"

# No game in the current folder: the page still opens, one line on stderr
# that says where to start it, and status 1.
run -s 1 "$work/elsewhere" "$work/bin:$system_path"
[ "$(cat "$EVENTS")" = "open 1 $page game-ended" ] || fail "page without a game"
[ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -q "could not start ./Mudcrusher: .* (start the launcher in the game's folder)" \
  "$work/err.txt" || fail "one line for the missing game"

# Started from another folder, the game beside it is not started.
mkdir "$work/game/sub"
run -s 1 "$work/game/sub" "$work/bin:$system_path"
[ "$(cat "$EVENTS")" = "open 1 $page game-ended" ] || fail "another folder starts nothing"

# No page opener at all: the game still runs, one line on stderr.
run "$work/game" "$work/nobin"
[ "$(head -c 10 "$EVENTS")" = "game-start" ] && ! grep -q open "$EVENTS" || fail "no opener"
[ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -q "could not open $page" "$work/err.txt" ||
  fail "one line for the missing opener"

# An opener that fails: one line on stderr, still exit code 0.
run "$work/game" "$work/failbin:$system_path"
[ "$(tail -n 1 "$EVENTS")" = "open-failed $page" ] || fail "failing opener called"
[ "$(wc -l < "$work/err.txt")" -eq 1 ] && grep -q "could not open $page" "$work/err.txt" ||
  fail "one line for the failing opener"

# The game's own failure is the launcher's: its status comes through.
echo 'exit 1' >> "$work/game/Mudcrusher"
run -s 1 "$work/game" "$work/bin:$system_path"
[ "$(tail -n 2 "$EVENTS")" = "game-end
open 1 $page game-ended" ] || fail "page after a failed game"

# A game file that is not executable counts as a game that could not start.
chmod -x "$work/game/Mudcrusher"
run -s 1 "$work/game" "$work/bin:$system_path"
[ "$(cat "$EVENTS")" = "open 1 $page game-ended" ] || fail "unstartable game"
grep -q 'could not start ./Mudcrusher' "$work/err.txt" || fail "line for the unstartable game"
echo ok
