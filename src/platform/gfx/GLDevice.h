// The OpenGL 3.3 core back end (private to the graphics layer).
//
// Every target, the back buffer included, is an offscreen framebuffer stored
// top row first, as Direct3D addresses surfaces: the vertex stage mirrors y, so
// texture coordinate (0, 0) and screen pixel (0, 0) are both top-left, and
// Present copies the back buffer into the window upside down and scaled to the
// window's size. Device loss does not exist here: TestCooperativeLevel always
// succeeds and Reset only rebuilds the back buffer.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/EffectRuntime.h"
#include "platform/gfx/GLShaders.h"
#include "platform/gfx/GLStateCache.h"
#include "platform/gfx/GfxFrameRecord.h"
#include "platform/gfx/GfxState.h"

class CGLDevice;

// An ARGB word as red, green, blue and alpha in 0..1.
void ColorToFloats(uint32_t argb, float out[4]);

// A GL object name that is deleted only while its device lives.
class CGLResource {
 protected:
  explicit CGLResource(CGLDevice* device);
  CGLDevice* Device() const;
  void Unbind(const void* self);

 private:
  std::shared_ptr<PGfxDeviceLink> m_link;
};

class CGLTexture : public IGfxTexture, CGLResource {
 public:
  CGLTexture(CGLDevice* device, GLenum target, uint32_t levels,
             std::vector<std::pair<uint32_t, uint32_t>> sizes);
  ~CGLTexture() override;
  bool IsCube() const override { return m_target == GL_TEXTURE_CUBE_MAP; }
  uint32_t GetLevelCount() const override { return m_levels; }
  uint32_t GetWidth(uint32_t level) const override;
  uint32_t GetHeight(uint32_t level) const override;
  uint32_t SetLOD(uint32_t level) override;
  uint32_t GetLOD() const override { return m_lod; }
  bool IsRenderTarget() const override { return m_framebuffer != 0; }

  GLuint Name() const { return m_name; }
  GLenum Target() const { return m_target; }
  GLuint Framebuffer() const { return m_framebuffer; }
  void SetFramebuffer(GLuint framebuffer) { m_framebuffer = framebuffer; }

 private:
  GLuint m_name = 0;
  GLenum m_target;
  uint32_t m_levels;
  std::vector<std::pair<uint32_t, uint32_t>> m_sizes;
  uint32_t m_lod = 0;
  GLuint m_framebuffer = 0;
};

// Vertex and index buffers keep a copy of their bytes: a lock hands out that
// copy and the unlock sends the written range to the GL buffer.
// A GL buffer. A lock of a range the store holds maps it (orphaning the store
// with LOCK_DISCARD) and the unlock flushes only the bytes written, so no copy
// of the data is kept on this side. The store of a dynamic buffer starts empty
// and grows to what is written (drivers may make a whole store resident at
// once, and a frame's data is mostly far smaller than the frame ring's
// buffers); a lock beyond it is staged in memory held until the unlock, which
// copies in only the bytes written.
class CGLBuffer : CGLResource {
 public:
  CGLBuffer(CGLDevice* device, uint32_t length, bool growable);
  ~CGLBuffer();
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  // Sends the first `written` bytes of the locked range.
  GfxResult Unlock(uint32_t written);
  GLuint Name() const { return m_name; }
  uint32_t Length() const { return m_length; }
  // The bytes the device holds: draws must stay within them.
  uint32_t StoreSize() const { return m_storeSize; }

 private:
  // Makes the store hold at least `needed` bytes, keeping its contents unless
  // the lock discarded them. The buffer must be bound to GL_COPY_WRITE_BUFFER.
  void Grow(uint32_t needed);

  GLuint m_name = 0;
  uint32_t m_length = 0;
  uint32_t m_storeSize = 0;
  bool m_locked = false;
  uint32_t m_lockOffset = 0;
  uint32_t m_lockSize = 0;
  bool m_discard = false;
  // The staged bytes of a lock that could not be mapped, until its unlock.
  std::unique_ptr<uint8_t[]> m_staged;
};

class CGLEffect : public CGfxEffectBase {
 public:
  CGLEffect(CGLDevice* device, const PEffectDesc& desc, CGfxEffectPool* pool,
            const std::string& name, std::string* errors);
  ~CGLEffect() override;
  bool AnyValid() const { return FindNextValidTechnique(-1) >= 0; }
  // Chooses the pass's program for the device's states and returns it; 0
  // for the device's built-in one. Each pass has a variant per key of the
  // states it reads, made on first need; `blockChanged` says whether those
  // states may differ from the last draw's.
  GLuint SelectProgram(const PGLFixedBlock& block, bool blockChanged);
  // Sends changed parameter values to the selected program, which must be in use.
  void UploadUniforms();
  // Whether the pass being drawn colours its pixels with the built-in stages.
  bool FixedFragment() const { return !m_current || m_current->fragment.fixed; }
  // Whether it places and lights its vertices with the built-in stage.
  bool FixedVertex() const { return !m_current || m_current->fixedVertex; }

 protected:
  GfxResult ApplyPass(uint32_t technique, uint32_t pass) override;

 private:
  struct Uniform {
    size_t parameter;
    GLint location;
  };
  struct Program {
    GLuint program = 0;  // 0: the device's built-in program
    std::vector<Uniform> uniforms;
    uint32_t uploadedVersion = ~0u;
    uint32_t uploadedPoolVersion = ~0u;
  };
  struct Pass {
    PGLStageSource vertex;
    PGLStageSource fragment;
    // Reads the switches from the block; used where a variant does not build.
    // A keyed pass lets it go once it compiled (the check of the effect's
    // sources) and builds it again only for such a variant: each program
    // holds about a megabyte in the driver.
    Program full;
    // Whether the pass's sources compiled when the effect was made.
    bool compiled = false;
    bool fixedVertex = true;
    // Whether variants by key may be used at all.
    bool keyed = true;
    std::map<PGLProgramKey, Program> variants;
  };
  std::string Declarations(bool fragment) const;
  GLuint Build(CGLDevice* device, const Pass& pass, const PGLProgramKey* key, Program* program,
               std::string* error) const;
  // The pass's full program, built again when it was let go.
  Program& FullProgram(Pass& pass);

  std::shared_ptr<PGfxDeviceLink> m_deviceLink;
  std::string m_vertexDeclarations;
  std::string m_fragmentDeclarations;
  std::vector<std::vector<Pass>> m_passes;
  Pass* m_current = nullptr;
  Program* m_selected = nullptr;
};

class CGLDevice : public CGfxDeviceBase {
 public:
  CGLDevice(SDL_Window* window, SDL_GLContext context, const PPresentParameters& parameters);
  ~CGLDevice() override;
  // Builds the GL objects; false with a reason in error.
  bool Initialise(std::string* error);

  GfxResult TestCooperativeLevel() override { return kGfxOk; }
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
  GfxResult ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) override;
  bool RecordFrame(PGfxFrameRecord* record) override;

  // Compiles and links one program; 0 with the compiler's log in error.
  // With a key it reads the switches as that key's constants.
  GLuint BuildProgram(const PGLStageSource& vertex, const PGLStageSource& fragment,
                      const std::string& vertexDeclarations,
                      const std::string& fragmentDeclarations, std::string* error,
                      const PGLProgramKey* key = nullptr);
  void ReleaseProgram(GLuint program);
  bool HasS3tc() const { return m_s3tc; }
  // Called when a texture or render target goes away.
  void ForgetTarget(const IGfxTexture* texture);
  // The texture units must be bound again before the next draw.
  void MarkTexturesDirty() { m_dirty |= DIRTY_TEXTURE; }
  // Every GL state the device sets goes through here.
  CGLStateCache& GLState() { return m_gl; }

 private:
  bool CreateBackBuffer(std::string* error);
  void DestroyBackBuffer();
  void BindTarget();
  GfxResult PrepareDraw(PPrimitive type, uint32_t primCount, GLenum* mode, GLsizei* count);
  // The fixed-function blocks from the state, each sent when it changed.
  void UploadFixedBlock();
  // The steps of filling the block: the matrices; the material, fog and
  // target; the switches and texture stages; the enabled lights into
  // m_lights, returning their count.
  void FillTransforms();
  void FillMaterialAndFog();
  void FillSwitches();
  int FillLights();
  // Writes `bytes` of `data` at the ring's next free place and binds
  // `bound` bytes from there to `binding`.
  void SendToRing(GLuint binding, const void* data, size_t bytes, size_t bound);
  // The ring starts again at the beginning of its store.
  void RestartFixedRing();
  // The built-in program's variant for the block's switches, made on first need.
  GLuint FixedVariant();
  void ApplyRasterState();
  void BindTextures();
  // The sampler object of one unit's states, made on first need.
  GLuint Sampler(const std::array<uint32_t, kSamplerStateCount>& states, bool oneLevel);
  void SetupVertexFormat(GLuint buffer, uintptr_t offset, uint32_t stride);

  // Test hook: with the environment variable MUD_LAST_FRAME_FILE set, every
  // Present keeps a copy of the frame and the device writes the last one to
  // that file (a 32-bit TGA) when it is destroyed.
  void KeepPresentedFrame();
  void WriteLastFrame() const;

  // The frame recorder, working only while m_recording is set: each call
  // adds one step, reading back from GL what the step uses.
  int RecordedTarget(const CGLTexture* target);
  int RecordedTexture(uint32_t unit, const CGLTexture* texture);
  void RecordClear(GLbitfield mask, const float color[4], float depth);
  void RecordStretch(const CGLTexture* target);
  void RecordPresent();
  // A draw of `count` vertices from `first` on, or of `count` indices from
  // `startIndex` on with `first` as the base vertex; the vertices are in
  // `userVertices` or in `vertexBuffer` from `vertexOffset` on, `stride` bytes apart.
  void RecordDraw(GLenum mode, GLuint vertexBuffer, const void* userVertices,
                  uintptr_t vertexOffset, uint32_t stride, int64_t first, GLsizei count,
                  GLuint indexBuffer, uint32_t startIndex, bool streamed);

  SDL_Window* m_window;
  SDL_GLContext m_context;
  PPresentParameters m_parameters;
  PWindowSize m_presentedWindow;
  std::string m_lastFramePath;
  std::vector<uint32_t> m_lastFrame;
  GLuint m_backFramebuffer = 0;
  GLuint m_backColor = 0;
  GLuint m_backDepth = 0;
  IGfxTexture* m_target = nullptr;
  uint32_t m_targetWidth = 0;
  uint32_t m_targetHeight = 0;
  GLuint m_streamBuffer = 0;
  // The fixed-function block's ring: each changed block goes into the next
  // free part, so draws still queued keep reading theirs. A scene starts it
  // again at its beginning, once the frame presented before is drawn; a ring
  // full within a scene starts again in a fresh store.
  GLuint m_fixedBuffer = 0;
  size_t m_fixedOffset = 0;
  size_t m_uniformAlignment = 16;
  // The built-in program reading the switches from the block (built only
  // while a variant does not build), and its variants by key (0 where one
  // did not build).
  GLuint m_fixedProgram = 0;
  std::map<PGLProgramKey, GLuint> m_fixedVariants;
  GLuint m_fixedVariant = 0;
  GLuint m_currentProgram = 0;
  // Sampler objects by their parameters: wrap s, t, r, border colour,
  // magnification, minification, anisotropy, minimum level of detail, bias.
  std::map<std::array<uint32_t, 9>, GLuint> m_samplers;
  CGLStateCache m_gl;
  GLuint m_white2D = 0;
  GLuint m_whiteCube = 0;
  uint32_t m_maxAnisotropy = 1;
  bool m_s3tc = false;
  // Whether the compiler's memory can be handed back, and whether a program
  // was built since the last Present.
  bool m_canReleaseCompiler = false;
  bool m_builtSincePresent = false;
  bool m_inScene = false;
  // Signalled once the rasteriser has drawn the last presented frame; the
  // next BeginScene waits for it.
  GLsync m_presentedFrame = nullptr;
  bool m_rasterDirty = true;
  PGLFixedBlock m_block{};
  // The kinds of light enabled so far and the most directional lights
  // enabled at once, as the block's lightKinds[2] and [3].
  int m_lightKindsSeen = 0;
  int m_mostDirectional = 0;
  PGLLightBlock m_lights{};
  // The block and the lights the bound ranges hold, unless the block is not
  // uploaded or the light count is below 0.
  PGLFixedBlock m_uploadedBlock{};
  bool m_blockUploaded = false;
  PGLLightBlock m_uploadedLights{};
  int m_uploadedLightCount = -1;
  PGfxFrameRecord* m_recording = nullptr;
  // Recorded textures and render targets by GL name.
  std::map<GLuint, int> m_recordedTextures;
  std::map<GLuint, int> m_recordedTargets;
};
