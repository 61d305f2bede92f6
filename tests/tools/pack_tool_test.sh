#!/usr/bin/env bash
# Builds a pack from a folder, lists it, extracts it whole and one entry, and
# checks that packs the game would refuse (keys leaving the game directory or
# given twice) are not built.
set -euo pipefail
pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p Data/Textures/Sub Data/Empty
printf 'sky' > Data/Textures/Sky.TGA
: > Data/empty.txt
seq 1 3000 > Data/Textures/Sub/numbers.txt

"$pack" build Data game1.dat
"$pack" list game1.dat > listing.txt
keys=$(awk '{print $2}' listing.txt | tr '\n' ' ')
expected='data\empty.txt data\textures\sky.tga data\textures\sub\numbers.txt '
if [ "$keys" != "$expected" ]; then
  echo "listing: $keys"; echo "expected: $expected"; exit 1
fi
grep -q '^ *3  data\\textures\\sky.tga$' listing.txt

"$pack" extract game1.dat out
cmp Data/Textures/Sky.TGA out/data/textures/sky.tga
cmp Data/empty.txt out/data/empty.txt
cmp Data/Textures/Sub/numbers.txt out/data/textures/sub/numbers.txt

"$pack" extract game1.dat one 'Data\Textures\SKY.tga'
[ "$(find one -type f)" = one/data/textures/sky.tga ]
if "$pack" extract game1.dat none 'data\missing.txt' 2>/dev/null; then exit 1; fi

# A root named ".." would make keys that climb out of the game directory
# (and the output folder): no such pack is written.
if "$pack" build Data evil.dat .. 2>err.txt; then exit 1; fi
grep -q 'outside the game directory' err.txt
[ ! -e evil.dat ]

# Two names that the game folds to one key: no such pack is written.
mkdir -p Twice/Sub Twice/sub
printf 1 > Twice/Sub/a.txt
printf 2 > Twice/sub/A.TXT
if "$pack" build Twice twice.dat 2>err.txt; then exit 1; fi
grep -q 'twice\\sub\\a.txt" is given twice' err.txt
[ ! -e twice.dat ]

if "$pack" list Data/Textures/Sky.TGA 2>err.txt; then exit 1; fi
grep -q 'too short\|wrong magic' err.txt
if "$pack" build 2>/dev/null; then exit 1; fi
echo ok
