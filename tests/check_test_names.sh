#!/usr/bin/env bash
# Fails when a test of the build tree has a name that `ctest -R` and
# `--rerun-failed` cannot follow from one build to the next: a name holds
# letters, digits, "_", "." and "/" only (a value printed into a name brings
# blanks, quotes and, for raw bytes, addresses).
build=$1
names=$(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -z "$names" ]; then
  echo "ctest -N in $build lists no test"
  exit 1
fi
bad=$(printf '%s\n' "$names" | grep -v -E '^[A-Za-z0-9_./]+$')
if [ -n "$bad" ]; then
  echo "Test names that are not stable and readable (name the cases of a parameterised suite):"
  echo "$bad"
  exit 1
fi
