#!/usr/bin/env bash
# Fails when code outside src/platform includes SDL, OpenGL, OpenAL, libsndfile or Bullet.
root=$1
hits=$(grep -rnE '#include *[<"](SDL|GL/|epoxy/|AL/|sndfile|btBulletDynamicsCommon|Bullet|BulletCollision|BulletDynamics|LinearMath)' \
  "$root/src" --include='*.h' --include='*.cpp' | grep -v "^$root/src/platform/")
if [ -n "$hits" ]; then
  echo "device headers outside src/platform:"
  echo "$hits"
  exit 1
fi
