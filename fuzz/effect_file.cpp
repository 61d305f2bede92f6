// An effect file parsed, compiled on the null device, and every pass of every
// technique that compiled begun and ended with its states applied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/EffectFile.h"
#include "platform/gfx/NullDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PEffectDesc desc;
  std::string error;
  if (!ParseEffect(reinterpret_cast<const char*>(data), size, &desc, &error)) {
    if (error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  static std::unique_ptr<CNullDevice> device = [] {
    PPresentParameters parameters;
    parameters.windowed = true;
    return std::make_unique<CNullDevice>(parameters);
  }();
  device->ClearRecord();
  static std::unique_ptr<IGfxEffectPool> pool = CreateEffectPool();
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  if (GfxFailed(device->CreateEffect(desc, "fuzz.fx", (size & 1) ? pool.get() : nullptr, &effect,
                                     &messages))) {
    return 0;
  }
  const PGfxState before = device->GetState();
  for (int32_t t = effect->FindNextValidTechnique(-1); t >= 0;
       t = effect->FindNextValidTechnique(t)) {
    effect->SetTechnique(t);
    uint32_t passes = 0;
    effect->Begin(&passes);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      effect->BeginPass(pass);
      effect->EndPass();
    }
    effect->End();
  }
  // Whatever the passes set is put back.
  if (device->GetState().renderStates != before.renderStates ||
      device->GetState().stageStates != before.stageStates ||
      device->GetState().samplerStates != before.samplerStates) {
    __builtin_trap();
  }
  return 0;
}
