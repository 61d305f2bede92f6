#!/usr/bin/env bash
# The tour's counts fall to 0 without their causes. Each row of the table
# below changes the built game's data in one way that takes away the cause of
# a family of counts (or, for a cause no data holds, plays its run with a
# tour option that leaves the cause out); the tour plays on the changed data
# (scripts/tour on a tree whose game folder holds the changed copy), and the
# row's counts must be 0 while its controls, counts the change leaves alone,
# stay above 0. Every event of tools/tour/events.txt falls to 0 in some row.
# The whole tour costs minutes, so rows whose changes cannot reach each
# other's counts share one game (a run), and the runs play side by side. A
# game that fails (status, script error, sanitizer report) fails the test
# whatever it counted.
set -euo pipefail
project=$1
tree=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The runs and how much of the tour each plays, and the tour's options for
# a run that takes its cause away by leaving the window at its size.
declare -A length=([races]=full [menus]=full [effects]=short [nolevel]=short)
declare -A options=([effects]=--no-resize)

# Each row: its run, its counts that must be 0, and its controls.
rows=(enemies saves roadside keys weapons particles flames pickups nitro level pack loading resize)
declare -A run zero above
run[enemies]=races
zero[enemies]="enemy.killed.melee enemy.killed.mgun enemy.killed.lgun enemy.killed.hmgun
  enemy.killed.shotgun enemy.killed.rocket enemy.killed.plasma enemy.killed.explosion
  player.death launched.simple struck.simple struck.mine launched.emp struck.emp
  launched.alien struck.alien launched.blood struck.blood"
above[enemies]="launched.trasser launched.mine contact.repair"
run[saves]=races
zero[saves]="save load"
above[saves]="binding record"
run[roadside]=menus
zero[roadside]="contact.repair contact.speedup contact.slowdown contact.minus contact.plus
  contact.gloom contact.sphere contact.spin contact.barrier contact.halo
  launched.lightning struck.lightning texanim.movingtex"
above[roadside]="save record"
run[keys]=menus
zero[keys]="binding"
above[keys]="save load"
run[weapons]=menus
# Every shot kind of the weapons file, launched and struck, and the kind
# names of its factory.
zero[weapons]="$(grep -E '^(launched|struck|kindname)\.' "$project/tools/tour/events.txt" |
  grep -v 'lightning$' | tr '\n' ' ')"
above[weapons]="record level.stop"
run[particles]=effects
zero[particles]="struck.sparks struck.blood struck.oil"
above[particles]="launched.sparks launched.blood launched.oil"
run[flames]=effects
zero[flames]="flame.attached"
above[flames]="struck.s_explosion"
run[pickups]=effects
zero[pickups]="struck.bonus"
above[pickups]="launched.bonus"
run[nitro]=effects
zero[nitro]="nitro"
above[nitro]="launched.sparks"
run[level]=nolevel
zero[level]="level.stop record"
above[level]="kindname.simple"
run[pack]=effects
zero[pack]="pack.read"
above[pack]="launched.trasser level.stop"
run[loading]=effects
zero[loading]="loading.bar"
above[loading]="launched.trasser"
# No data resizes the window: the run's tour leaves its resize lines out.
run[resize]=effects
zero[resize]="device.reset window.resize"
above[resize]="launched.trasser"

# Rewrites a file of the data through a command (the file on its standard
# input); a rewrite that changes nothing fails, so that no row passes on data
# it never changed.
rewrite() {
  local file=$1
  shift
  "$@" <"$file" >"$file.new"
  if cmp -s "$file" "$file.new"; then
    echo "$* changed nothing in $file" >&2
    return 1
  fi
  mv "$file.new" "$file"
}

# The changes, one per row, on the game folder's data.
change_enemies() {
  # No mission draws an enemy: every enemy type weighs 0.
  local level
  for level in "$1"/Levels/level*.txt; do
    # The fifth field of a checkpoint or a source: "type,weight;...".
    rewrite "$level" awk '!/^(\/\/|sources)/ && NF >= 5 { gsub(/,[0-9]+/, ",0", $5) } { print }'
  done
}
change_saves() {
  # A file where the saves' folder should be: no save can be written.
  rm -rf "$1/Saves"
  echo "no folder" >"$1/Saves"
}
change_roadside() {
  # The race lays no contact and sets off no lightning crack.
  rewrite "$1/Scripts/roadside.lua" sed -e 's/ipairs(kContacts\[mission\] or {})/ipairs({})/' \
    -e 's/ipairs(kCracks\[mission\] or {})/ipairs({})/'
}
change_keys() {
  # The key page keeps a rebinding in the file only: the keys in play stay,
  # and the tour, whose new key does not drive, says so and drives with the
  # old one.
  rewrite "$1/Scripts/keys.lua" sed -e 's/^    UpdateActions()$/    SaveActions()/'
}
change_weapons() {
  # A weapons file without a line.
  : >"$1/weapons.dat"
}
change_particles() {
  # The particle types of the sparks and the splashes are gone.
  rewrite "$1/particles.dat" sed -E '/^(iskra3|iskra3blue|spark|blood|slime) /d'
  rewrite "$1/spots.dat" sed -E '/^oil /d'
}
change_flames() {
  # An empty flame table.
  : >"$1/flames.dat"
}
change_pickups() {
  # A pick-up lies a hundredth of a second: gone before the car comes.
  rewrite "$1/weapons.dat" sed -E 's/^(bonus_[a-z]+ bonus [^;]*;[^;]*;[^;]*;[^;]*;)90;/\10.01;/'
}
change_nitro() {
  # The nitro key starts runs that push with no strength.
  rewrite "$1/Scripts/main.lua" sed -e 's/^local kNitroStrength = 20$/local kNitroStrength = 0/'
}
change_level() {
  # The main script loads each level but never starts it.
  rewrite "$1/Scripts/main.lua" sed -e '/^  StartLevel()$/d'
}
change_pack() {
  # A copy of the first level's files on the disk, under names in capitals
  # that scripts/tour does not move into its pack: the disk, searched before
  # the packs, answers.
  cp "$1/Levels/level1.lvl" "$1/Levels/LEVEL1.LVL"
  cp "$1/Levels/level1.txt" "$1/Levels/LEVEL1.TXT"
}
change_loading() {
  # No image of the loading screen's bar.
  rm "$1/Textures/load.tga"
}

# Plays a run: a tree whose game folder is the built one's with the changed
# data beside the built program.
play() {
  local name=$1 row
  local game="$work/$name/tree/game"
  mkdir -p "$game" "$work/$name/tree/tools/pack"
  ln -s "$tree/game/Mudcrusher" "$game/Mudcrusher"
  ln -s "$tree/game/launcher" "$game/launcher"
  ln -s "$tree/tools/pack/pack" "$work/$name/tree/tools/pack/pack"
  cp "$tree/game/Actions.cfg" "$game/"
  cp -r "$tree/game/Data" "$game/"
  for row in "${rows[@]}"; do
    if [ "${run[$row]}" = "$name" ] && declare -F "change_$row" >/dev/null; then
      "change_$row" "$game/Data"
    fi
  done
  local flags=()
  read -ra flags <<<"${options[$name]:-}"
  if [ "${length[$name]}" = short ]; then
    flags+=(--short)
  fi
  "$project/scripts/tour" --build "$work/$name/tree" --keep "$work/$name/play" "${flags[@]}" \
    >/dev/null 2>"$work/$name/err" || true
}

pids=()
for name in "${!length[@]}"; do
  play "$name" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done

status=0
fail() {
  echo "$*" >&2
  status=1
}

for name in "${!length[@]}"; do
  # Only events not seen may end the tour unhappily, and in the run whose key
  # page keeps no rebinding in play, the new key that does not drive.
  if grep -v "^tour: events not seen" "$work/$name/err" |
    grep -v "^tour: the game ignored: the accelerator's new key in the race$" | grep -q .; then
    fail "the run \"$name\" failed: $(cat "$work/$name/err")"
  fi
done

# A row's counts: "<event> <count>" as the tour printed them.
count() {
  awk -v e="$2" '$1 == e { print $2; found = 1 } END { if (!found) print "missing" }' \
    "$work/${run[$1]}/play/tour.txt" 2>/dev/null || echo "missing"
}

# One line a row: its counts and its controls as the run counted them.
for row in "${rows[@]}"; do
  line="$row (${run[$row]}):"
  for event in ${zero[$row]}; do
    value=$(count "$row" "$event")
    line+=" $event=$value"
    if [ "$value" != 0 ]; then
      fail "row $row: $event is $value, not 0"
    fi
  done
  line+=" | controls:"
  for event in ${above[$row]}; do
    value=$(count "$row" "$event")
    line+=" $event=$value"
    if [ "$value" = missing ] || [ "$value" -le 0 ]; then
      fail "row $row: the control $event is $value, not above 0"
    fi
  done
  echo "$line"
done

# Every event of the tour falls to 0 in some row.
while read -r event; do
  case "$event" in "" | "#"*) continue ;; esac
  covered=0
  for row in "${rows[@]}"; do
    if [[ " $(echo ${zero[$row]}) " == *" $event "* ]]; then
      covered=1
    fi
  done
  if ((!covered)); then
    fail "no row takes $event to 0"
  fi
done <"$project/tools/tour/events.txt"

exit "$status"
