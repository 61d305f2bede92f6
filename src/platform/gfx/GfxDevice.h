// The graphics device: the seam between the renderer and the graphics API.
//
// The renderer was written for Direct3D 9 and keeps its vocabulary (see
// GfxTypes.h): a device with render states, texture stages and samplers, world,
// view and projection transforms, 30 lights and one material, linear fog, vertex
// and index buffers that are locked and written, indexed and user-memory draws,
// effects with techniques and passes, and a present. Two back ends implement it:
// OpenGL 3.3 core (GLDevice.cpp, the game's) and a null device that draws nothing,
// records every call and keeps the state callers query (NullDevice.h, for tests).
//
// Conventions the back ends keep: depth 0..1 from the projection, clockwise
// faces are front faces and the cull mode names the winding that is removed,
// pre-transformed vertices and every draw follow Direct3D's pixel-centre rule
// (a quad from -0.5 to W-0.5 covers W pixels exactly), texture coordinate (0, 0)
// is the top-left texel, vertex colours are ARGB words (B, G, R, A in memory).
//
// Resources belong to whoever created them (std::unique_ptr); a resource must
// not outlive its device's system. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

struct PImage;
struct PEffectDesc;
struct PGfxFrameRecord;

class IGfxVertexBuffer {
 public:
  virtual ~IGfxVertexBuffer() = default;
  // Write access to bytes [offset, offset + size) until Unlock; size 0 means to
  // the end. With LOCK_DISCARD the earlier contents are gone. Fails when already
  // locked or the range lies outside the buffer.
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
  // Unlock when only the first `written` bytes of the locked range were
  // written: only those reach the device (with LOCK_DISCARD the rest is
  // undefined, otherwise it keeps its earlier contents).
  virtual GfxResult UnlockWritten(uint32_t written) = 0;
  virtual uint32_t GetLength() const = 0;  // bytes
  virtual uint32_t GetUsage() const = 0;
  virtual uint32_t GetFvf() const = 0;
};

// 16-bit indices.
class IGfxIndexBuffer {
 public:
  virtual ~IGfxIndexBuffer() = default;
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
  virtual GfxResult UnlockWritten(uint32_t written) = 0;
  virtual uint32_t GetLength() const = 0;  // bytes
  virtual uint32_t GetUsage() const = 0;
};

// A 2-D or cube texture, or a render target.
class IGfxTexture {
 public:
  virtual ~IGfxTexture() = default;
  virtual bool IsCube() const = 0;
  virtual uint32_t GetLevelCount() const = 0;
  virtual uint32_t GetWidth(uint32_t level) const = 0;
  virtual uint32_t GetHeight(uint32_t level) const = 0;
  // The most detailed mip level the device may sample; returns the previous one.
  virtual uint32_t SetLOD(uint32_t level) = 0;
  virtual uint32_t GetLOD() const = 0;
  virtual bool IsRenderTarget() const = 0;
};

// The values every effect created with the pool shares (see docs/effects.md).
// A pool needs no device; effects of any device can use it.
class IGfxEffectPool {
 public:
  virtual ~IGfxEffectPool() = default;
};
std::unique_ptr<IGfxEffectPool> CreateEffectPool();

// Parameter handle of an effect; kNoParameter when the name does not exist.
using PEffectHandle = int32_t;
constexpr PEffectHandle kNoParameter = -1;

enum class PEffectParamType : uint8_t {
  Float,
  Float2,
  Float3,
  Float4,
  Float4x4,
  Int,
  Texture,
  TextureCube
};

// A compiled effect (docs/effects.md). Begin saves the device state that the
// effect's passes may change and End puts it back.
class IGfxEffect {
 public:
  virtual ~IGfxEffect() = default;
  virtual uint32_t GetTechniqueCount() const = 0;
  virtual const std::string& GetTechniqueName(uint32_t technique) const = 0;
  // The first technique after `after` (-1: from the start) whose passes all
  // compiled; -1 when there is none.
  virtual int32_t FindNextValidTechnique(int32_t after) const = 0;
  virtual GfxResult SetTechnique(int32_t technique) = 0;
  virtual int32_t GetCurrentTechnique() const = 0;

  virtual PEffectHandle GetParameterByName(const char* name) const = 0;
  virtual uint32_t GetParameterCount() const = 0;
  virtual PEffectHandle GetParameter(uint32_t index) const = 0;  // kNoParameter past the end
  virtual PEffectParamType GetParameterType(PEffectHandle handle) const = 0;
  virtual const std::string& GetParameterName(PEffectHandle handle) const = 0;

  virtual GfxResult SetFloat(PEffectHandle handle, float value) = 0;
  virtual GfxResult SetInt(PEffectHandle handle, int32_t value) = 0;
  virtual GfxResult SetVector(PEffectHandle handle, const PVector4& value) = 0;
  virtual GfxResult SetMatrix(PEffectHandle handle, const PMatrix& value) = 0;
  // Not owned; null unbinds.
  virtual GfxResult SetTexture(PEffectHandle handle, IGfxTexture* texture) = 0;
  virtual GfxResult GetVector(PEffectHandle handle, PVector4* value) const = 0;
  virtual GfxResult GetMatrix(PEffectHandle handle, PMatrix* value) const = 0;
  virtual IGfxTexture* GetTexture(PEffectHandle handle) const = 0;

  // Starts the current technique; *passes receives its pass count.
  virtual GfxResult Begin(uint32_t* passes) = 0;
  virtual GfxResult BeginPass(uint32_t pass) = 0;
  virtual GfxResult EndPass() = 0;
  virtual GfxResult End() = 0;

  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};

class IGfxDevice {
 public:
  virtual ~IGfxDevice() = default;

  // kGfxOk, kGfxDeviceLost (nothing can be drawn) or kGfxDeviceNotReset (Reset
  // may now succeed).
  virtual GfxResult TestCooperativeLevel() = 0;
  // Rebuilds the back buffer with new parameters. Every default-pool resource
  // must have been released by its owner first (the lost notification).
  virtual GfxResult Reset(const PPresentParameters& parameters) = 0;
  virtual const PPresentParameters& GetPresentParameters() const = 0;
  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  // Shows the back buffer in the device window, scaled as large as the window
  // holds it with its aspect kept (FitPicture), black bars beside or above it.
  virtual GfxResult Present() = 0;
  // The size of the window the last Present scaled the picture into; 0 x 0
  // before the first.
  virtual PWindowSize GetPresentedWindowSize() const = 0;
  // flags: PClearFlags. Colour ARGB, depth 0..1.
  virtual GfxResult Clear(uint32_t flags, uint32_t color, float z) = 0;

  virtual GfxResult SetTransform(PTransform type, const PMatrix& matrix) = 0;
  virtual PMatrix GetTransform(PTransform type) const = 0;
  virtual GfxResult SetRenderState(PRenderState state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(PRenderState state) const = 0;
  virtual GfxResult SetTextureStageState(uint32_t stage, PTextureStageState state,
                                         uint32_t value) = 0;
  virtual uint32_t GetTextureStageState(uint32_t stage, PTextureStageState state) const = 0;
  virtual GfxResult SetSamplerState(uint32_t sampler, PSamplerState state, uint32_t value) = 0;
  virtual uint32_t GetSamplerState(uint32_t sampler, PSamplerState state) const = 0;
  virtual GfxResult SetMaterial(const PMaterial& material) = 0;
  virtual const PMaterial& GetMaterial() const = 0;
  virtual GfxResult SetLight(uint32_t index, const PLight& light) = 0;  // index < kMaxLights
  virtual GfxResult LightEnable(uint32_t index, bool enable) = 0;
  virtual const PLight& GetLight(uint32_t index) const = 0;
  virtual bool IsLightEnabled(uint32_t index) const = 0;
  // Not owned; null draws untextured on that stage.
  virtual GfxResult SetTexture(uint32_t stage, IGfxTexture* texture) = 0;
  virtual IGfxTexture* GetTexture(uint32_t stage) const = 0;
  virtual GfxResult SetFVF(uint32_t fvf) = 0;
  virtual uint32_t GetFVF() const = 0;

  // Stream 0 only; offset in bytes, stride in bytes.
  virtual GfxResult SetStreamSource(IGfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual GfxResult SetIndices(IGfxIndexBuffer* buffer) = 0;
  virtual GfxResult DrawPrimitive(PPrimitive type, uint32_t startVertex, uint32_t primCount) = 0;
  // Index i refers to vertex baseVertex + i; minIndex and numVertices bound the
  // vertices the indices use.
  virtual GfxResult DrawIndexedPrimitive(PPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex,
                                         uint32_t primCount) = 0;
  // Vertices in the caller's memory, in the current vertex format.
  virtual GfxResult DrawPrimitiveUP(PPrimitive type, uint32_t primCount, const void* vertices,
                                    uint32_t stride) = 0;

  // Buffers of `length` bytes; usage: PUsage bits.
  virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                       std::unique_ptr<IGfxVertexBuffer>* buffer) = 0;
  virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage,
                                      std::unique_ptr<IGfxIndexBuffer>* buffer) = 0;
  // Uploads every level and face of the image as they are (see TextureLoader.h
  // for the file-loading rules).
  virtual GfxResult CreateTexture(const PImage& image, std::unique_ptr<IGfxTexture>* texture) = 0;

  // A render target of the back buffer's format, one level.
  virtual GfxResult CreateRenderTarget(uint32_t width, uint32_t height,
                                       std::unique_ptr<IGfxTexture>* target) = 0;
  // Null: the back buffer. Resets the viewport to the whole target.
  virtual GfxResult SetRenderTarget(IGfxTexture* target) = 0;
  virtual IGfxTexture* GetRenderTarget() const = 0;
  // Copies the whole back buffer into the target, stretched with linear filtering.
  virtual GfxResult StretchBackBuffer(IGfxTexture* target) = 0;

  // Compiles a parsed effect; `name` labels the messages. With a pool the effect
  // shares its scene values with the pool's other effects. On failure *errors
  // holds the compiler's messages; a technique that does not compile is skipped,
  // and the effect fails only when none does.
  virtual GfxResult CreateEffect(const PEffectDesc& desc, const std::string& name,
                                 IGfxEffectPool* pool, std::unique_ptr<IGfxEffect>* effect,
                                 std::string* errors) = 0;

  virtual uint32_t GetMaxAnisotropy() const = 0;
  // Reads the current render target into ARGB words, top row first.
  virtual GfxResult ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width,
                               uint32_t* height) = 0;
  // Records what the device draws from now up to and including the next
  // Present into *record, emptied first; false where the back end cannot.
  virtual bool RecordFrame(PGfxFrameRecord* /*record*/) { return false; }
};

// Stands in for the API's root object: adapter queries and device creation.
// Where a picture of pictureWidth x pictureHeight pixels lies in a window of
// windowWidth x windowHeight: as large as the window holds it with its aspect
// kept, centred, x and y from the window's top-left corner. Sizes below 1
// count as 1.
struct PPictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const PPictureRect&) const = default;
};
PPictureRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

class IGfxSystem {
 public:
  virtual ~IGfxSystem() = default;
  // Whether the format can be the display and back-buffer format.
  virtual bool CheckDeviceType(PFormat format, bool windowed) const = 0;
  // Whether textures of textureFormat can be made while displaying displayFormat.
  virtual bool CheckTextureFormat(PFormat displayFormat, PFormat textureFormat) const = 0;
  // The full-screen modes of the first display in the format, at every refresh rate.
  virtual std::vector<PDisplayMode> EnumAdapterModes(PFormat format) const = 0;
  virtual uint32_t GetMaxAnisotropy() const = 0;
  virtual GfxResult CreateDevice(const PPresentParameters& parameters,
                                 std::unique_ptr<IGfxDevice>* device) = 0;
};

// What went wrong in the last failed system or device call that has more to say
// than its result code (the window system's or the driver's text); for the log.
const std::string& GfxLastError();
void SetGfxLastError(const std::string& text);

// The system the renderer starts with: OpenGL unless a factory was installed.
std::unique_ptr<IGfxSystem> CreateGfxSystem();
std::unique_ptr<IGfxSystem> CreateGLSystem();
// Installs the factory CreateGfxSystem uses (tests install the null one); an
// empty function restores OpenGL.
using GfxSystemFactory = std::function<std::unique_ptr<IGfxSystem>()>;
void SetGfxSystemFactory(GfxSystemFactory factory);
