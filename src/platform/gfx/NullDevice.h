// The null graphics back end: draws nothing, records every call and keeps the
// state callers query, so the renderer's rules can be tested without a display.
// Buffers and textures keep their bytes in memory. An effect "compiles" unless
// one of its shaders holds a line starting with "#error", as GLSL would refuse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxState.h"

// One draw call with the state it was made in.
struct PNullDraw {
  std::string call;  // "DrawPrimitive", "DrawIndexedPrimitive" or "DrawPrimitiveUP"
  PPrimitive type = PPrimitive::TriangleList;
  uint32_t primCount = 0;
  int32_t baseVertex = 0;
  uint32_t minIndex = 0;
  uint32_t numVertices = 0;
  uint32_t startIndex = 0;  // or the start vertex of DrawPrimitive
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;  // the caller's vertices of DrawPrimitiveUP
  PGfxState state;
  IGfxTexture* renderTarget = nullptr;  // null: the back buffer
  std::string effectTechnique;          // technique of the active effect pass, if any
  uint32_t effectPass = 0;
};

// One lock of a buffer made by the null device.
struct PNullLock {
  const void* buffer = nullptr;  // the IGfxVertexBuffer or IGfxIndexBuffer
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t written = ~0u;  // the bytes UnlockWritten named; ~0 until then
};

class CNullDevice : public CGfxDeviceBase {
 public:
  explicit CNullDevice(const PPresentParameters& parameters);

  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(const PPresentParameters& parameters) override;
  const PPresentParameters& GetPresentParameters() const override { return m_parameters; }
  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Present() override;
  PWindowSize GetPresentedWindowSize() const override { return m_presentedWindow; }
  GfxResult Clear(uint32_t flags, uint32_t color, float z) override;
  GfxResult DrawPrimitive(PPrimitive type, uint32_t startVertex, uint32_t primCount) override;
  GfxResult DrawIndexedPrimitive(PPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                 uint32_t numVertices, uint32_t startIndex,
                                 uint32_t primCount) override;
  GfxResult DrawPrimitiveUP(PPrimitive type, uint32_t primCount, const void* vertices,
                            uint32_t stride) override;
  GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                               std::unique_ptr<IGfxVertexBuffer>* buffer) override;
  GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage,
                              std::unique_ptr<IGfxIndexBuffer>* buffer) override;
  GfxResult CreateTexture(const PImage& image, std::unique_ptr<IGfxTexture>* texture) override;
  GfxResult CreateRenderTarget(uint32_t width, uint32_t height,
                               std::unique_ptr<IGfxTexture>* target) override;
  GfxResult SetRenderTarget(IGfxTexture* target) override;
  IGfxTexture* GetRenderTarget() const override { return m_target; }
  GfxResult StretchBackBuffer(IGfxTexture* target) override;
  GfxResult CreateEffect(const PEffectDesc& desc, const std::string& name, IGfxEffectPool* pool,
                         std::unique_ptr<IGfxEffect>* effect, std::string* errors) override;
  uint32_t GetMaxAnisotropy() const override { return m_maxAnisotropy; }
  // The colour of the last full clear of the target; the null device has no pixels.
  GfxResult ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) override;

  // Every call, one line each: the name and its numeric arguments, for example
  // "SetRenderState 7 0" or "Clear 3 ff000000".
  const std::vector<std::string>& Calls() const { return m_calls; }
  const std::vector<PNullDraw>& Draws() const { return m_draws; }
  void ClearRecord();
  // Off, calls, draws and buffer locks are no longer recorded (the state is
  // still kept and every call answers as before): a benchmark of the calling
  // code then does not time the record. On by default.
  void SetRecording(bool on) { *m_recording = on; }
  size_t CountCalls(const std::string& name) const;
  // Index of the first call starting with the text, at or after `from`; -1 when none.
  int FindCall(const std::string& prefix, size_t from = 0) const;

  // What TestCooperativeLevel and Reset answer next; kGfxOk by default.
  void SetCooperativeLevel(GfxResult result) { m_cooperative = result; }
  void SetResetResult(GfxResult result) { m_resetResult = result; }
  void SetMaxAnisotropy(uint32_t value) { m_maxAnisotropy = value; }
  // The window the next Presents show the picture in; the back buffer's size
  // by default.
  void SetWindowSize(PWindowSize size) { m_window = size; }
  // The next `count` buffer creations fail.
  void FailBufferCreations(int count) { m_failCreations = count; }
  // After `skip` more buffer locks succeed, the next `count` fail.
  void FailBufferLocks(int count, int skip = 0) { *m_failLocks = {skip, count}; }
  // Every buffer lock, in order.
  const std::vector<PNullLock>& Locks() const { return *m_locks; }
  bool InScene() const { return m_inScene; }
  uint32_t PresentCount() const { return m_presents; }
  // Live vertex buffers, index buffers and textures made by this device.
  size_t LiveResourceCount() const { return *m_liveResources; }

 protected:
  void OnCall(const char* name, uint32_t a, uint32_t b, uint32_t c) override;

 private:
  void Record(const std::string& line);
  GfxResult RecordDraw(PNullDraw draw);
  // A draw's answer with the record off: no record is built.
  GfxResult UnrecordedDraw() const;

  PPresentParameters m_parameters;
  PWindowSize m_window;
  PWindowSize m_presentedWindow;
  std::vector<std::string> m_calls;
  std::vector<PNullDraw> m_draws;
  GfxResult m_cooperative = kGfxOk;
  GfxResult m_resetResult = kGfxOk;
  uint32_t m_maxAnisotropy = 16;
  bool m_inScene = false;
  uint32_t m_presents = 0;
  uint32_t m_clearColor = 0;
  IGfxTexture* m_target = nullptr;
  std::shared_ptr<size_t> m_liveResources = std::make_shared<size_t>(0);
  int m_failCreations = 0;
  std::shared_ptr<std::pair<int, int>> m_failLocks = std::make_shared<std::pair<int, int>>();
  std::shared_ptr<std::vector<PNullLock>> m_locks = std::make_shared<std::vector<PNullLock>>();
  std::shared_ptr<bool> m_recording = std::make_shared<bool>(true);
};

class CNullGfxSystem : public IGfxSystem {
 public:
  bool CheckDeviceType(PFormat format, bool windowed) const override;
  bool CheckTextureFormat(PFormat displayFormat, PFormat textureFormat) const override;
  std::vector<PDisplayMode> EnumAdapterModes(PFormat format) const override;
  uint32_t GetMaxAnisotropy() const override { return maxAnisotropy; }
  GfxResult CreateDevice(const PPresentParameters& parameters,
                         std::unique_ptr<IGfxDevice>* device) override;

  // Settings a test may change before the device is created.
  std::vector<PFormat> displayFormats = {FMT_X8R8G8B8};
  std::vector<PFormat> textureFormats = {FMT_A8R8G8B8, FMT_DXT1, FMT_DXT3, FMT_DXT5};
  std::vector<PDisplayMode> modes;
  uint32_t maxAnisotropy = 16;
  GfxResult createResult = kGfxOk;
  // The last device created, and the parameters it was asked for.
  CNullDevice* lastDevice = nullptr;
  PPresentParameters lastParameters;
  int createCount = 0;
};
