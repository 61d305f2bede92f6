// Plays for an animated object of a test: each named play four frames of one
// triangle, `frameMilliseconds` a frame, shared through the animation
// manager under the name followed by "&" and `owner`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "engine/files/PFileReader.h"
#include "meshgen/MeshWriter.h"
#include "support/TempDir.h"

inline void AddTestPlays(CPAnimatedObject& animated, CPAnimationManager& animations,
                         const std::vector<std::string>& names, uint32_t frameMilliseconds,
                         const std::string& owner) {
  for (const std::string& name : names) {
    std::vector<meshgen::Frame> frames(4);
    for (meshgen::Frame& frame : frames) {
      frame.vertices.resize(3);
      frame.indices = {0, 1, 2};
    }
    std::vector<uint8_t> bytes;
    meshgen::WriteAnimationBlock(bytes, frames, frameMilliseconds);
    TempDir::WriteFile("block.bin", bytes);
    CPFileReader reader("block.bin", false);
    EXPECT_GE(reader.Load(), 0);
    animated.AddAnimation(name, animations.GetAnimation(name + "&" + owner, reader, 0xFFFFFFFF));
  }
}
