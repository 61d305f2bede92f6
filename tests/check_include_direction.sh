#!/usr/bin/env bash
# Fails on any #include in src/ that runs against the declared direction:
#   platform < engine < Render, Sound, Input < particles, DynamicSky
#            < world < ui, weapons, profile < vehicles < ai < level < scriptapi < game
# A folder may include its own headers and those of lower levels only; folders
# of one level do not include each other. The launcher shares no code with the
# game, so it includes nothing from another folder. Declared exceptions
# ("from to" pairs) are listed in ALLOWED below, each with its reason in the
# README's Layout.
# Usage: check_include_direction.sh <project root>
set -u
root=$1

declare -A level=(
  [platform]=0 [engine]=1
  [Render]=2 [Sound]=2 [Input]=2
  [particles]=3 [DynamicSky]=3
  [world]=4
  [ui]=5 [weapons]=5 [profile]=5
  [vehicles]=6
  [ai]=7
  [level]=8
  [scriptapi]=9
  [game]=10
)
ALLOWED=()

allowed() {
  local pair
  for pair in "${ALLOWED[@]}"; do
    [ "$pair" = "$1 $2" ] && return 0
  done
  return 1
}

status=0
# One line per include of a folder's header: file:line:text.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  lineno=${rest%%:*}
  text=${rest#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([A-Za-z0-9_]+)/ ]] || continue
  to=${BASH_REMATCH[1]}
  from=${file#"$root/src/"}
  from=${from%%/*}
  [ "$to" = "$from" ] && continue
  if [ "$from" = launcher ]; then
    echo "$file:$lineno: the launcher includes \"$to/...\" (it shares no code with the game)"
    status=1
    continue
  fi
  if [ -z "${level[$from]+x}" ]; then
    echo "$file:$lineno: folder '$from' has no place in the include direction"
    status=1
    continue
  fi
  [ -z "${level[$to]+x}" ] && continue  # not a project folder (a library's own subfolder)
  if ((level[$to] < level[$from])) || allowed "$from" "$to"; then
    continue
  fi
  echo "$file:$lineno: $from includes \"$to/...\" against the direction"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$root/src" \
           --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.inl' | sort)
exit $status
