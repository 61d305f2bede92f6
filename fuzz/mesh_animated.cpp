// An animated mesh file, loaded as both animations of a model (the second
// pass through it adds its animations to the tree of the first), then played
// and drawn once. Each input gets a fresh animation manager, so animations
// of earlier inputs do not pile up.
#include <vector>

#include "FuzzModelFiles.h"
#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "engine/PGlobalTimer.h"

namespace {

void Draw(CPGameObject& object) {
  if (auto* animated = dynamic_cast<CPAnimatedObject*>(object.GetRenderObject())) {
    std::vector<CPVertex> vertices(size_t(animated->GetVertexCount()));
    std::vector<uint16_t> indices(size_t(animated->GetIndexCount()));
    animated->Fill(vertices.data(), indices.data(), 7, false);
  }
  for (const auto& child : object.GetChildren()) {
    Draw(*child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoader();
  static const bool described = [] {
    WriteFuzzFile("data/meshes/fuzz_anim.rdf",
                  "mesh = anim;walk,fuzz.anm;run,fuzz.anm\n"
                  "sprite = eye, 0, 0, 1, 0.2, arm\n[arm]\nshadow = 0\n");
    return true;
  }();
  (void)described;
  WriteFuzzFile("data/meshes/fuzz.anm", data, size);
  auto* manager = new CPAnimationManager();
  g_GameTime = 5;
  CPGameObject* root = FuzzLoader().Load("fuzz_anim.rdf", 20).Get();
  if (root) {
    root->UpdateTransform();
    CPAnimationRequest request;
    request.name = "run";
    request.loop = 2;
    request.reportFrame = 1;
    root->PlayAnimation(request, false);
    for (double t : {5.0, 5.3, 9.0, 1e6}) {
      g_GameTime = t;
      manager->Update();
      Draw(*root);
    }
    delete root;
  }
  delete manager;
  return 0;
}
