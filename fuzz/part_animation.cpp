// A part-animation file read into tasks, each then walked through its keys
// with a few frame times while it moves an object.
#include "FuzzModelFiles.h"
#include "engine/PGlobalTimer.h"
#include "world/PPartAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool folder = [] {
    std::filesystem::create_directories("data/animations");
    return true;
  }();
  (void)folder;
  WriteFuzzFile("data/animations/fuzz.pan", data, size);
  CPObjectLoader::PartAnimations map;
  FuzzLoader().LoadPartAnimations("fuzz.pan", map);
  for (auto& [name, animation] : map) {
    CPGameObject owner(name);
    for (bool loop : {true, false}) {
      CPPartAnimation* task = new CPPartAnimation();
      task->CopyKeys(*animation);
      task->SetLoop(loop);
      task->SetOwner(&owner);
      owner.AddAnimation(loop ? "idle" : "once", task);
      for (float frameTime : {0.0f, 0.016f, 0.7f, 1e9f}) {
        g_FrameTime = frameTime;
        task->Update();
      }
    }
  }
  g_FrameTime = 0;
  return 0;
}
