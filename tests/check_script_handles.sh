#!/usr/bin/env bash
# Fails when code outside src/engine/ObjectHandle.cpp makes or reads a script
# handle itself: every handle goes through the one place that decides what a
# handle carries and how it is looked up. src/engine/script/ScriptValues.cpp
# hands the host's own pointers to protected calls (ScriptRunProtected); they
# never reach a script.
root=$1
hits=$(grep -rnE 'lua_(touserdata|pushlightuserdata)' "$root/src" --include='*.h' --include='*.cpp' |
  grep -v "^$root/src/engine/ObjectHandle\.cpp:" | grep -v "^$root/src/engine/script/ScriptValues\.cpp:")
if [ -n "$hits" ]; then
  echo "script handles made or read outside src/engine/ObjectHandle.cpp:"
  echo "$hits"
  exit 1
fi
