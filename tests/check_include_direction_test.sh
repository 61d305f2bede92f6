#!/usr/bin/env bash
# Runs the include-direction check on small fixture trees: each case is one
# file with one include, and whether the check must pass or fail on it.
set -u
checker=$(dirname "$0")/check_include_direction.sh
failures=0

run_case() {  # expected(pass|fail) folder include
  local expected=$1 folder=$2 include=$3
  local tree
  tree=$(mktemp -d)
  mkdir -p "$tree/src/$folder"
  printf '#include <vector>\n#include "%s"\n' "$include" > "$tree/src/$folder/Unit.cpp"
  local output
  output=$("$checker" "$tree" 2>&1)
  local status=$?
  rm -rf "$tree"
  if { [ "$expected" = pass ] && [ $status -ne 0 ]; } ||
     { [ "$expected" = fail ] && { [ $status -eq 0 ] || ! grep -q "Unit.cpp:2:" <<<"$output"; }; }; then
    echo "FAILED: $folder including \"$include\" should $expected (status $status): $output"
    failures=$((failures + 1))
  fi
}

run_case fail Render "world/PGameObject.h"
run_case fail platform "engine/PLog.h"
run_case fail engine "Render/PRender.h"
run_case fail engine "game/PApplication.h"
run_case fail Input "ui/PInterface.h"
run_case fail Render "Sound/NAudio.h"
run_case fail particles "DynamicSky/PSky.h"
run_case fail ui "weapons/PWeaponsSystem.h"
run_case fail weapons "vehicles/PVehicle.h"
run_case fail vehicles "ai/AI_Task.h"
run_case fail vehicles "level/PLevel.h"
run_case fail ai "level/PLevel.h"
run_case fail level "scriptapi/Functions.h"
run_case fail world "scriptapi/Functions.h"
run_case fail world "profile/PProfile.h"
run_case fail ui "profile/PProfile.h"
run_case fail profile "weapons/PWeaponsSystem.h"
run_case fail launcher "engine/PLog.h"
run_case fail newfolder "engine/PLog.h"
run_case pass world "Render/PRenderNode.h"
run_case pass Render "engine/PObject.h"
run_case pass Render "Render/PRender.h"
run_case pass game "scriptapi/Functions.h"
run_case pass vehicles "world/PGameObject.h"
run_case pass vehicles "ui/PInterface.h"
run_case pass vehicles "weapons/PWeaponsSystem.h"
run_case pass ai "vehicles/PVehicle.h"
run_case pass level "ai/AI_Task.h"
run_case pass level "profile/PProfile.h"
run_case pass profile "world/PGameData.h"
run_case pass scriptapi "level/PLevel.h"
run_case pass platform "platform/Math3D.h"
run_case pass platform "backends/imgui_impl_sdl.h"
run_case pass launcher "launcher/Launcher.h"

# The real tree keeps the direction.
if ! "$checker" "$(dirname "$0")/.."; then
  echo "FAILED: the project's own src/ breaks the include direction"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
