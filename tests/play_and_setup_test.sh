#!/usr/bin/env bash
# scripts/play and scripts/setup run in a copy of the project with stand-ins:
# play must refuse a machine without a display before it installs or builds
# anything; setup must build with CMAKE_BUILD_PARALLEL_LEVEL jobs when it is
# set, and with every core otherwise, and set MUD_WERROR's choice on the tree.
# The stand-ins log what they were asked.
set -euo pipefail
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
events=$work/events.txt
export EVENTS=$events

mkdir -p "$work/repo/scripts" "$work/repo/build/game" "$work/repo/data" "$work/bin"
cp "$project/scripts/play" "$project/scripts/setup" "$work/repo/scripts/"
echo "fire;Fire;LCtrl;false" > "$work/repo/data/Actions.cfg"
touch "$work/repo/build/CMakeCache.txt"
cat > "$work/repo/build/game/launcher" <<'SH'
#!/bin/sh
echo "launcher" >> "$EVENTS"
SH
cat > "$work/bin/cmake" <<'SH'
#!/bin/sh
echo "cmake $*" >> "$EVENTS"
SH
cat > "$work/bin/dpkg-query" <<'SH'
#!/bin/sh
printf 'install ok installed'
SH
cat > "$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >> "$EVENTS"
SH
cat > "$work/bin/nproc" <<'SH'
#!/bin/sh
echo 7
SH
chmod +x "$work/repo/build/game/launcher" "$work/bin/"*
export PATH="$work/bin:$PATH"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$events" ] && sed 's/^/  event: /' "$events" >&2
  exit 1
}

# No display: refused at once, nothing installed or built.
: > "$events"
if env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$work/repo/scripts/play" \
  2> "$work/play_err.txt"; then
  fail "play without a display succeeded"
fi
grep -q "no display" "$work/play_err.txt" || fail "play did not say why: $(cat "$work/play_err.txt")"
[ ! -s "$events" ] || fail "play without a display ran something"

# With a display: set up, then the launcher.
: > "$events"
env -u CMAKE_BUILD_PARALLEL_LEVEL DISPLAY=:99 "$work/repo/scripts/play" 2> /dev/null ||
  fail "play with a display failed"
grep -q "^cmake --build build --parallel 7 --target Mudcrusher" "$events" ||
  fail "play did not build the game with every core"
tail -n 1 "$events" | grep -q "^launcher$" || fail "play did not start the launcher last"

# The number of build jobs.
for level in 2 1; do
  : > "$events"
  CMAKE_BUILD_PARALLEL_LEVEL=$level "$work/repo/scripts/setup" Mudcrusher ||
    fail "setup failed"
  grep -q "^cmake --build build --parallel $level --target Mudcrusher$" "$events" ||
    fail "setup ignored CMAKE_BUILD_PARALLEL_LEVEL=$level"
done
: > "$events"
CMAKE_BUILD_PARALLEL_LEVEL= "$work/repo/scripts/setup" || fail "setup failed"
grep -q "^cmake --build build --parallel 7$" "$events" ||
  fail "setup with an empty CMAKE_BUILD_PARALLEL_LEVEL did not use every core"
# MUD_WERROR reaches a tree configured before, either way, and only when set:
# unset, a tree keeps what it holds and is not configured anew; a new tree
# keeps warnings as warnings unless MUD_WERROR says otherwise. Each case: the
# variable ("-" unset), the cache's line ("-" none, "new" no tree yet) and
# the cmake line setup must log ("-" none).
cache=$work/repo/build/CMakeCache.txt
while read -r value held want; do
  rm -f "$cache"
  [ "$held" = new ] || { [ "$held" = - ] && : > "$cache" || echo "$held" > "$cache"; }
  : > "$events"
  if [ "$value" = - ]; then
    env -u MUD_WERROR "$work/repo/scripts/setup" || fail "setup failed"
  else
    MUD_WERROR=$value "$work/repo/scripts/setup" || fail "setup failed"
  fi
  configured=$(grep "^cmake -S" "$events" || true)
  if [ "$want" = - ]; then
    [ -z "$configured" ] || fail "MUD_WERROR $value, cache '$held': configured anew: $configured"
  else
    [[ "$configured" == *" -DMUDCRUSHER_WERROR=$want" ]] ||
      fail "MUD_WERROR $value, cache '$held': want $want, configured: $configured"
  fi
done <<'CASES'
1 - ON
1 MUDCRUSHER_WERROR:BOOL=OFF ON
0 MUDCRUSHER_WERROR:BOOL=ON OFF
1 MUDCRUSHER_WERROR:BOOL=ON -
- MUDCRUSHER_WERROR:BOOL=ON -
- - -
- new OFF
1 new ON
CASES
echo "play and setup: all cases pass"
