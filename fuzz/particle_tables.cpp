// The four particle tables read from one input (the first byte picks the
// table), then one particle of every type named on a line is added and filled
// with a camera, and every flame is cloned and emits once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzQuietLog.h"
#include "Render/PBaseCamera.h"
#include "engine/PGlobalTimer.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "particles/PParticlesManager.h"

namespace {

const char* const kTables[] = {"Data\\particles.dat", "Data\\spots.dat",
                               "Data\\particlesystems.dat", "Data\\flames.dat"};

void CheckFinite(const std::vector<CPVertex>& vertices) {
  for (const CPVertex& v : vertices) {
    for (float f : {v.x, v.y, v.z, v.tu0, v.tv0}) {
      if (!std::isfinite(f)) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  QuietFuzzLog();
  static CPPerspectiveCamera camera = [] {
    CPPerspectiveCamera c;
    c.SetEye(PVector3(0, -10, 2));
    c.SetTarget(PVector3(0, 0, 0));
    c.SetUp(PVector3(0, 0, 1));
    c.SetFov(1.0f);
    c.SetNear(1);
    c.SetFar(1000);
    c.Update();
    return c;
  }();
  g_MainCamera = &camera;
  g_FrameTime = 0.05f;

  const int table = data[0] % 4;
  CPParticlesManager manager;
  switch (table) {
    case 0:
    case 1:
      manager.ReadTypeTable(data + 1, size - 1, kTables[table], table == 1);
      break;
    case 2:
      manager.ReadEmitterTable(data + 1, size - 1, kTables[table]);
      break;
    default:
      manager.ReadFlameTable(data + 1, size - 1, kTables[table]);
      break;
  }

  // Every name at the start of a line that became a type: one particle at
  // ages across its life, filled.
  CPTextReader reader(data + 1, size - 1, "fuzz.txt");
  std::string line;
  std::string name;
  while (reader.ReadLine(line)) {
    CPTokenizer tokenizer(line, " ", true);
    tokenizer.Next(name);
    CPParticleType* type = manager.FindType(name);
    if (!type) {
      continue;
    }
    for (float lifetime : {0.0f, 1.0f}) {
      CPParticle particle;
      particle.lifetime = lifetime;
      particle.size = 1;
      particle.fade = true;
      type->Add(std::move(particle));
    }
    type->Update();
    std::vector<CPVertex> vertices(size_t(type->GetVertexCount()));
    std::vector<uint16_t> indices(size_t(type->GetIndexCount()));
    type->Fill(vertices.data(), indices.data(), 0, false);
    CheckFinite(vertices);
    type->Clear();
  }
  for (size_t i = 0; i < manager.GetFlameCount(); ++i) {
    const std::unique_ptr<CPParticleSystem> flame(manager.GetFlame(int32_t(i)).Get());
    flame->Start();
    flame->Update();
  }
  g_MainCamera = nullptr;
  return 0;
}
