// The device state both back ends keep, and the base class that stores it.
// Private to the graphics layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gfx/GfxDevice.h"

struct PGfxState {
  std::array<uint32_t, kRenderStateCount> renderStates{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxTextureStages> stageStates{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kMaxTextureStages> samplerStates{};
  PMatrix world;
  PMatrix view;
  PMatrix projection;
  std::array<PLight, kMaxLights> lights{};
  std::array<bool, kMaxLights> lightEnabled{};
  PMaterial material;
  std::array<IGfxTexture*, kMaxTextureStages> textures{};
  uint32_t fvf = 0;
  IGfxVertexBuffer* stream = nullptr;
  uint32_t streamOffset = 0;
  uint32_t streamStride = 0;
  IGfxIndexBuffer* indices = nullptr;

  // The state of a freshly created device; the depth test is on when the
  // device has a depth buffer.
  void SetDefaults(bool depthBuffer);
};

// What changed since a back end last looked (bits of CGfxDeviceBase::m_dirty).
enum PGfxDirty : uint32_t {
  DIRTY_TRANSFORM = 1u << 0,
  DIRTY_RENDERSTATE = 1u << 1,
  DIRTY_STAGE = 1u << 2,
  DIRTY_SAMPLER = 1u << 3,
  DIRTY_LIGHT = 1u << 4,
  DIRTY_MATERIAL = 1u << 5,
  DIRTY_TEXTURE = 1u << 6,
  DIRTY_ALL = 0xFFFFFFFFu,
};

class CGfxDeviceBase;
class CGfxEffectBase;

// Resources and effects reach their device through this link; the device clears
// it when it is destroyed, so a resource that outlives it touches nothing.
struct PGfxDeviceLink {
  CGfxDeviceBase* device = nullptr;
};

// Stores every state call in m_state, checks its arguments and marks what
// changed. Back ends add drawing, resources and presentation.
class CGfxDeviceBase : public IGfxDevice {
 public:
  CGfxDeviceBase();
  ~CGfxDeviceBase() override;

  GfxResult SetTransform(PTransform type, const PMatrix& matrix) override;
  PMatrix GetTransform(PTransform type) const override;
  GfxResult SetRenderState(PRenderState state, uint32_t value) override;
  uint32_t GetRenderState(PRenderState state) const override;
  GfxResult SetTextureStageState(uint32_t stage, PTextureStageState state, uint32_t value) override;
  uint32_t GetTextureStageState(uint32_t stage, PTextureStageState state) const override;
  GfxResult SetSamplerState(uint32_t sampler, PSamplerState state, uint32_t value) override;
  uint32_t GetSamplerState(uint32_t sampler, PSamplerState state) const override;
  GfxResult SetMaterial(const PMaterial& material) override;
  const PMaterial& GetMaterial() const override { return m_state.material; }
  GfxResult SetLight(uint32_t index, const PLight& light) override;
  GfxResult LightEnable(uint32_t index, bool enable) override;
  const PLight& GetLight(uint32_t index) const override;
  bool IsLightEnabled(uint32_t index) const override;
  GfxResult SetTexture(uint32_t stage, IGfxTexture* texture) override;
  IGfxTexture* GetTexture(uint32_t stage) const override;
  GfxResult SetFVF(uint32_t fvf) override;
  uint32_t GetFVF() const override { return m_state.fvf; }
  GfxResult SetStreamSource(IGfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  GfxResult SetIndices(IGfxIndexBuffer* buffer) override;

  const PGfxState& GetState() const { return m_state; }
  // Clears stream, index and texture bindings of a resource being destroyed.
  void ForgetResource(const void* resource);
  const std::shared_ptr<PGfxDeviceLink>& GetLink() const { return m_link; }
  // The effect pass being drawn, set between BeginPass and EndPass.
  void SetActiveEffect(CGfxEffectBase* effect) { m_activeEffect = effect; }
  CGfxEffectBase* GetActiveEffect() const { return m_activeEffect; }

 protected:
  // Hook for recording back ends; called by every setter before it stores.
  virtual void OnCall(const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {}

  PGfxState m_state;
  uint32_t m_dirty = DIRTY_ALL;
  CGfxEffectBase* m_activeEffect = nullptr;
  std::shared_ptr<PGfxDeviceLink> m_link;
};
