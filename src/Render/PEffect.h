// Effects from "Data\Effects" (docs/effects.md), loaded once per spec and
// shared by the materials.
//
// A spec is a file name optionally followed by options separated by ","; the
// only option is "shared": such effects share one pool of scene values, which
// the frame sets once on the first shared effect. A file that cannot be read is
// compiled from "simple.fx" instead; a spec that cannot be loaded at all gets
// "error.fx", and when that fails too, the built-in copy of "error.fx". Effects
// live until the process ends. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PDeviceObject.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/gfx/GfxDevice.h"

class CPTextureBlock;

class CPEffect : public CPObject, public CPDeviceObject {
 public:
  CPEffect() = default;
  ~CPEffect() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override;

  // Reads and compiles the effect of the spec on the renderer's device. False
  // when neither the file nor "simple.fx" can be read, or when it does not
  // compile (reported, with the parser's or compiler's messages in the log).
  bool Load(const std::string& spec);
  // Makes this the built-in copy of "error.fx".
  bool LoadBuiltinError();

  // Binds texture i of the block to the parameter "tex<i>", for every i the
  // effect and the block both have; other parameters keep what they hold.
  void SetTextures(const CPTextureBlock* block);

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Null when nothing could be compiled: such an effect draws nothing.
  IGfxEffect* GetEffect() const { return m_effect.get(); }
  const std::string& GetKey() const { return m_key; }
  // Handles of "tex0", "tex1", ... up to the first missing one.
  const std::vector<PEffectHandle>& GetTextureHandles() const { return m_textureHandles; }
  PEffectHandle GetTimeHandle() const { return m_time; }

 private:
  bool Compile(const std::string& name, const uint8_t* data, size_t size, bool shared);
  bool Adopt(std::unique_ptr<IGfxEffect> effect, bool shared);

  std::vector<PEffectHandle> m_textureHandles;
  std::unique_ptr<IGfxEffect> m_effect;
  PEffectHandle m_time = kNoParameter;
  std::string m_key;
  mutable std::string m_className;
};

// The shared scene values, in the order the manager looks them up.
enum ESharedParameter {
  SHARED_VIEW_INVERSE,           // "g_mViewInv"
  SHARED_LIGHT,                  // "g_vLight"
  SHARED_LIGHT_COLOR,            // "g_vLightColor"
  SHARED_WORLD_VIEW_PROJECTION,  // "g_mWorldViewProjection"
  SHARED_WORLD_VIEW,             // "g_mWorldView"
  SHARED_AMBIENT,                // "g_vAmbient"
  SHARED_CAMERA_POSITION,        // "g_vCameraPos"
  SHARED_PARAMETER_COUNT,
};

class CPEffectManager {
 public:
  CPEffectManager();
  // Deletes every effect it made, then frees the pool.
  virtual ~CPEffectManager();
  CPEffectManager(const CPEffectManager&) = delete;
  CPEffectManager& operator=(const CPEffectManager&) = delete;

  static CPEffectManager* Instance() { return s_instance; }

  // The effect of the spec (exact, case-sensitive match); never null.
  CPSmartPtr<CPEffect> GetEffect(const std::string& spec);
  // Forgets an effect that is being destroyed.
  void RemoveEffect(CPEffect* effect);

  IGfxEffectPool* GetPool() const { return m_pool.get(); }
  // The first shared effect that loaded, or null; the frame sets the scene
  // values through it and its handles.
  IGfxEffect* GetSharedEffect() const { return m_sharedEffect; }
  PEffectHandle GetSharedHandle(ESharedParameter which) const { return m_sharedHandles[which]; }
  // Called by an effect that loaded with the pool.
  void OfferSharedEffect(IGfxEffect* effect);

  size_t GetEffectCount() const { return m_cache.size(); }

 private:
  static CPEffectManager* s_instance;

  std::unordered_map<std::string, CPEffect*> m_cache;
  std::unique_ptr<IGfxEffectPool> m_pool;
  IGfxEffect* m_sharedEffect = nullptr;
  std::array<PEffectHandle, SHARED_PARAMETER_COUNT> m_sharedHandles;
};
