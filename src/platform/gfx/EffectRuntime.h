// What both back ends' effects share: parameters and their values, the shared
// scene values of an effect pool, technique selection, and the Begin/End state
// bracket. A back end adds compilation and the program of each pass. Private
// to the graphics layer.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/EffectFile.h"
#include "platform/gfx/GfxState.h"

// The names every effect created with a pool shares, in this order.
constexpr const char* kSharedParameterNames[] = {
    "g_mViewInv",   "g_vLight",   "g_vLightColor", "g_mWorldViewProjection",
    "g_mWorldView", "g_vAmbient", "g_vCameraPos",
};
constexpr size_t kSharedParameterCount = std::size(kSharedParameterNames);
PEffectParamType SharedParameterType(size_t index);

struct PEffectValue {
  std::array<float, 16> value{};
  IGfxTexture* texture = nullptr;
};

class CGfxEffectPool : public IGfxEffectPool {
 public:
  CGfxEffectPool();
  std::array<PEffectValue, kSharedParameterCount> values;
  uint32_t version = 0;  // bumped on every change
};

class CGfxEffectBase : public IGfxEffect {
 public:
  CGfxEffectBase(CGfxDeviceBase* device, const PEffectDesc& desc, CGfxEffectPool* pool);
  ~CGfxEffectBase() override;

  uint32_t GetTechniqueCount() const override;
  const std::string& GetTechniqueName(uint32_t technique) const override;
  int32_t FindNextValidTechnique(int32_t after) const override;
  GfxResult SetTechnique(int32_t technique) override;
  int32_t GetCurrentTechnique() const override { return m_technique; }

  PEffectHandle GetParameterByName(const char* name) const override;
  uint32_t GetParameterCount() const override;
  PEffectHandle GetParameter(uint32_t index) const override;
  PEffectParamType GetParameterType(PEffectHandle handle) const override;
  const std::string& GetParameterName(PEffectHandle handle) const override;

  GfxResult SetFloat(PEffectHandle handle, float value) override;
  GfxResult SetInt(PEffectHandle handle, int32_t value) override;
  GfxResult SetVector(PEffectHandle handle, const PVector4& value) override;
  GfxResult SetMatrix(PEffectHandle handle, const PMatrix& value) override;
  GfxResult SetTexture(PEffectHandle handle, IGfxTexture* texture) override;
  GfxResult GetVector(PEffectHandle handle, PVector4* value) const override;
  GfxResult GetMatrix(PEffectHandle handle, PMatrix* value) const override;
  IGfxTexture* GetTexture(PEffectHandle handle) const override;

  GfxResult Begin(uint32_t* passes) override;
  GfxResult BeginPass(uint32_t pass) override;
  GfxResult EndPass() override;
  GfxResult End() override;

  void OnLostDevice() override {}
  void OnResetDevice() override {}

  // Texture stage of a "texN" parameter (N 0-7), else -1.
  static int32_t TextureStageOf(const std::string& name);

 protected:
  struct Parameter {
    std::string name;
    PEffectParamType type = PEffectParamType::Float;
    int32_t shared = -1;  // index into the pool's values, or -1 for the effect's own
    int32_t stage = -1;   // texture stage for "texN" textures
    PEffectValue own;
  };

  // Called by BeginPass after the pass's states are on the device.
  virtual GfxResult ApplyPass(uint32_t technique, uint32_t pass) = 0;
  // Called by EndPass and End.
  virtual void LeavePass() {}
  // Whether technique i compiled; set by the back end.
  std::vector<bool> m_valid;

  const PEffectDesc m_desc;
  std::vector<Parameter> m_params;
  CGfxEffectPool* m_pool;
  std::shared_ptr<PGfxDeviceLink> m_link;
  int32_t m_technique = -1;
  bool m_begun = false;
  int32_t m_pass = -1;
  uint32_t m_valueVersion = 0;  // bumped on every change of an own value

  const PEffectValue* Value(PEffectHandle handle) const;
  PEffectValue* MutableValue(PEffectHandle handle, PEffectParamType expected);

 private:
  PGfxState m_saved;
};
