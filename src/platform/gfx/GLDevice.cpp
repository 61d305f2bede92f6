/*
 * Implements the OpenGL device. A texture holds a shared link to its device and touches GL only
 * while the link's device is non-null; the device clears it in its destructor. CreateDevice makes
 * a 3.3 core context current, builds the device, then calls Initialise. Initialise checks the GL
 * version, extensions, uniform ring, white fallback textures, built-in program and back buffer.
 * Between BeginScene and EndScene, each draw goes through PrepareDraw. PrepareDraw uses the
 * `m_dirty` bits to decide what to send again: the fixed block, the program, effect uniforms,
 * raster state and texture bindings.
 */
#include "platform/gfx/GLDevice.h"

#include <algorithm>
#include <cstdlib>

#include "platform/AppWindow.h"

namespace {

// Returns false for any value outside the six listed, which makes PrepareDraw reject the draw.
bool GLMode(PPrimitive type, GLenum* mode) {
  switch (type) {
    case PPrimitive::PointList:
      *mode = GL_POINTS;
      return true;
    case PPrimitive::LineList:
      *mode = GL_LINES;
      return true;
    case PPrimitive::LineStrip:
      *mode = GL_LINE_STRIP;
      return true;
    case PPrimitive::TriangleList:
      *mode = GL_TRIANGLES;
      return true;
    case PPrimitive::TriangleStrip:
      *mode = GL_TRIANGLE_STRIP;
      return true;
    case PPrimitive::TriangleFan:
      *mode = GL_TRIANGLE_FAN;
      return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

CGLResource::CGLResource(CGLDevice* device) : m_link(device->GetLink()) {}

// Null once the device's destructor has cleared the link.
CGLDevice* CGLResource::Device() const {
  return static_cast<CGLDevice*>(m_link->device);
}

void CGLResource::Unbind(const void* self) {
  if (m_link->device) {
    m_link->device->ForgetResource(self);
  }
}

CGLTexture::CGLTexture(CGLDevice* device, GLenum target, uint32_t levels,
                       std::vector<std::pair<uint32_t, uint32_t>> sizes)
    : CGLResource(device), m_target(target), m_levels(levels), m_sizes(std::move(sizes)) {
  glGenTextures(1, &m_name);
}

// The texture is dropped as a render target and from the state cache before its name is deleted,
// so nothing cached refers to a deleted name. Without a device, no GL call is made.
CGLTexture::~CGLTexture() {
  Unbind(this);
  if (CGLDevice* device = Device()) {
    device->ForgetTarget(this);
    device->GLState().ForgetTexture(m_name);
    if (m_framebuffer) {
      glDeleteFramebuffers(1, &m_framebuffer);
    }
    glDeleteTextures(1, &m_name);
  }
}

uint32_t CGLTexture::GetWidth(uint32_t level) const {
  // A level past the last one gives 0.
  return level < m_sizes.size() ? m_sizes[level].first : 0;
}

uint32_t CGLTexture::GetHeight(uint32_t level) const {
  return level < m_sizes.size() ? m_sizes[level].second : 0;
}

uint32_t CGLTexture::SetLOD(uint32_t level) {
  const uint32_t old = m_lod;
  // The level is clamped to the last one. With 4 levels, SetLOD(9) sets 3. With 0 levels it sets
  // 0. The previous value is returned.
  m_lod = std::min(level, m_levels ? m_levels - 1 : 0);
  if (CGLDevice* device = Device()) {
    device->GLState().BindTexture(0, m_target, m_name);
    glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, GLint(m_lod));
    // Setting the base level needs the texture bound, and binding it on unit 0 replaces that
    // unit's binding.
    device->MarkTexturesDirty();  // the binding of unit 0 changed
  }
  return old;
}

// ---------------------------------------------------------------------------
// Device

CGLDevice::CGLDevice(SDL_Window* window, SDL_GLContext context,
                     const PPresentParameters& parameters)
    : m_window(window), m_context(context), m_parameters(parameters) {
  m_state.SetDefaults(parameters.enableAutoDepthStencil);
  if (const char* path = std::getenv("MUD_LAST_FRAME_FILE")) {
    m_lastFramePath = path;
  }
}

// The last frame is written first. The link is then cleared so surviving resources skip GL. The
// context is made current so the deletions below act on it. The state cache is reset before the
// context goes.
CGLDevice::~CGLDevice() {
  WriteLastFrame();
  // Resources that outlive the device must not touch GL any more.
  m_link->device = nullptr;
  SDL_GL_MakeCurrent(m_window, m_context);
  if (m_presentedFrame) {
    glDeleteSync(m_presentedFrame);
  }
  DestroyBackBuffer();
  for (const auto& [key, variant] : m_fixedVariants) {
    if (variant) {
      glDeleteProgram(variant);
    }
  }
  if (m_fixedProgram) {
    glDeleteProgram(m_fixedProgram);
  }
  for (const auto& [key, sampler] : m_samplers) {
    glDeleteSamplers(1, &sampler);
  }
  glDeleteTextures(1, &m_white2D);
  glDeleteTextures(1, &m_whiteCube);
  glDeleteBuffers(1, &m_streamBuffer);
  glDeleteBuffers(1, &m_fixedBuffer);
  m_gl.Reset();
  SDL_GL_DeleteContext(m_context);
}

bool CGLDevice::Initialise(std::string* error) {
  // epoxy reports the version as major*10+minor, so 3.3 is 33.
  if (epoxy_gl_version() < 33) {
    *error = "OpenGL 3.3 is not available";
    return false;
  }
  m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  m_canReleaseCompiler =
      epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    // The driver's float maximum is truncated, but never below 1; for example, 16.0 gives 16.
    m_maxAnisotropy = std::max<uint32_t>(1, uint32_t(maximum));
  }
  SDL_GL_SetSwapInterval(m_parameters.presentImmediately ? 0 : 1);

  glGenBuffers(1, &m_streamBuffer);
  glGenBuffers(1, &m_fixedBuffer);
  // One buffer serves both the fixed block and the lights. SendToRing later binds a range of it to
  // each binding.
  glBindBuffer(GL_UNIFORM_BUFFER, m_fixedBuffer);
  glBufferData(GL_UNIFORM_BUFFER, kFixedRingBytes, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFixedBlockBinding, m_fixedBuffer);
  glBindBufferBase(GL_UNIFORM_BUFFER, kLightBlockBinding, m_fixedBuffer);
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  // Ring offsets are at least 16-byte aligned; a driver alignment of 256 gives 256.
  m_uniformAlignment = size_t(std::max(alignment, 16));
  // With alignment 1, rows of any width are read and written tightly packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // Stages without a texture sample opaque white.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m_white2D);
  glBindTexture(GL_TEXTURE_2D, m_white2D);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenTextures(1, &m_whiteCube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, m_whiteCube);
  for (GLenum face = 0; face < 6; ++face) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, white);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);

  std::string programError;
  // Only the success of the build is used: a failure makes Initialise fail with the compiler log.
  m_fixedProgram = BuildProgram({}, {}, "", "", &programError);
  if (!m_fixedProgram) {
    *error = "the built-in program does not compile:\n" + programError;
    return false;
  }
  // Built as the check of the built-in stages; draws use its variants, and
  // it is built again only for a variant that does not build.
  ReleaseProgram(m_fixedProgram);
  m_fixedProgram = 0;
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  if (!CreateBackBuffer(error)) {
    return false;
  }
  // With the cache reset and everything dirty, the first draw sets every state.
  m_gl.Reset();
  m_dirty = DIRTY_ALL;
  return true;
}

// If the back buffer cannot be rebuilt, the call returns kGfxNotAvailable with the reason as the
// last error. The states are not reset in that case.
GfxResult CGLDevice::Reset(const PPresentParameters& parameters) {
  // The window belongs to the application; full screen or not, the back
  // buffer is scaled into it on Present.
  m_parameters = parameters;
  SDL_GL_SetSwapInterval(m_parameters.presentImmediately ? 0 : 1);
  DestroyBackBuffer();
  std::string error;
  if (!CreateBackBuffer(&error)) {
    SetGfxLastError(error);
    return kGfxNotAvailable;
  }
  m_state.SetDefaults(parameters.enableAutoDepthStencil);
  m_activeEffect = nullptr;
  m_gl.Reset();
  m_dirty = DIRTY_ALL;
  m_rasterDirty = true;
  return kGfxOk;
}

GfxResult CGLDevice::BeginScene() {
  if (m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = true;
  // Nothing else waits for a presented frame (an offscreen window's swap
  // returns at once). Draws binned while it is still drawn make the
  // software rasteriser hold the binned data of more scenes at once, about
  // 6 MB more at the peak, so they start once it is drawn; the game's update
  // before them still overlaps its drawing.
  if (m_presentedFrame) {
    constexpr GLuint64 kSecond = 1000000000;
    // The wait repeats in one-second slices. Any result other than a timeout ends it, and the sync
    // is then deleted.
    while (glClientWaitSync(m_presentedFrame, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond) ==
           GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(m_presentedFrame);
    m_presentedFrame = nullptr;
  }
  // The blocks of the frames drawn are read: the ring starts again in the
  // store it has, whose pages stay in place.
  RestartFixedRing();
  return kGfxOk;
}

GfxResult CGLDevice::EndScene() {
  if (!m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = false;
  return kGfxOk;
}

GfxResult CGLDevice::PrepareDraw(PPrimitive type, uint32_t primCount, GLenum* mode,
                                 GLsizei* count) {
  // A draw needs an open scene, a known primitive and a vertex format with a non-zero stride.
  if (!m_inScene || !GLMode(type, mode) || FvfStride(m_state.fvf) == 0) {
    return kGfxInvalidCall;
  }
  *count = GLsizei(PrimitiveVertexCount(type, primCount));
  auto* effect = static_cast<CGLEffect*>(m_activeEffect);
  // Any of these bits may change the fixed block, which both the built-in program and effect
  // variants read.
  const bool blockChanged = m_dirty & (DIRTY_TRANSFORM | DIRTY_RENDERSTATE | DIRTY_STAGE |
                                       DIRTY_LIGHT | DIRTY_MATERIAL | DIRTY_TEXTURE);
  if (blockChanged) {
    UploadFixedBlock();
  }
  // Programs are chosen by the switches they read, built with them as
  // constants: the software rasteriser runs every branch for every pixel.
  GLuint program = effect ? effect->SelectProgram(m_block, blockChanged) : 0;
  // An effect pass returning 0 uses the built-in stages. The variant is looked up again only when
  // the block may have changed or none is chosen yet.
  if (program == 0) {
    if (blockChanged || m_fixedVariant == 0) {
      m_fixedVariant = FixedVariant();
    }
    program = m_fixedVariant;
  }
  if (program != m_currentProgram) {
    glUseProgram(program);
    m_currentProgram = program;
  }
  // Uniforms are sent after glUseProgram, because UploadUniforms needs the selected program in
  // use.
  if (effect) {
    effect->UploadUniforms();
  }
  if (m_rasterDirty || (m_dirty & DIRTY_RENDERSTATE)) {
    ApplyRasterState();
    m_rasterDirty = false;
  }
  if (m_dirty & (DIRTY_TEXTURE | DIRTY_SAMPLER)) {
    BindTextures();
  }
  // Clearing all bits here is why each step above must run before the draw whose state it covers.
  m_dirty = 0;
  return kGfxOk;
}

GLuint CGLDevice::FixedVariant() {
  const PGLProgramKey key = FixedProgramKey(m_block, true, true);
  auto found = m_fixedVariants.find(key);
  if (found == m_fixedVariants.end()) {
    std::string error;
    // A variant that fails to build is stored as 0, so its key is not rebuilt on every draw.
    found = m_fixedVariants.emplace(key, BuildProgram({}, {}, "", "", &error, &key)).first;
  }
  if (found->second) {
    return found->second;
  }
  // A variant that did not build leaves the program reading the block in use.
  if (m_fixedProgram == 0) {
    std::string error;
    m_fixedProgram = BuildProgram({}, {}, "", "", &error);
  }
  return m_fixedProgram;
}

// ---------------------------------------------------------------------------
// System

namespace {

bool Is16Bit(PFormat format) {
  return format == FMT_R5G6B5 || format == FMT_X1R5G5B5 || format == FMT_A1R5G5B5;
}

// If SDL's video subsystem failed to start, no modes are listed and CreateDevice fails.
class CGLSystem : public IGfxSystem {
 public:
  CGLSystem() : m_video(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
  ~CGLSystem() override {
    if (m_video) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  // Like the original API: a display format has no alpha, and the 16-bit
  // format with one alpha bit is not a display format.
  bool CheckDeviceType(PFormat format, bool windowed) const override {
    // X8R8G8B8 is accepted in every case. Windowed, A8R8G8B8 is also accepted. Full screen, the
    // two 16-bit formats need a matching display mode.
    if (format == FMT_X8R8G8B8) {
      return true;
    }
    if (windowed) {
      return format == FMT_A8R8G8B8;
    }
    if (format == FMT_R5G6B5 || format == FMT_X1R5G5B5) {
      return !EnumAdapterModes(format).empty();
    }
    return false;
  }

  // Compressed textures are always accepted: without the extension they are
  // decompressed when they are created.
  bool CheckTextureFormat(PFormat, PFormat textureFormat) const override {
    return textureFormat == FMT_A8R8G8B8 || textureFormat == FMT_X8R8G8B8 ||
           textureFormat == FMT_DXT1 || textureFormat == FMT_DXT3 || textureFormat == FMT_DXT5;
  }

  std::vector<PDisplayMode> EnumAdapterModes(PFormat format) const override {
    std::vector<PDisplayMode> modes;
    if (!m_video) {
      return modes;
    }
    // Only display 0 is listed, and modes with no size are skipped. A 16-bit request matches 15-
    // or 16-bit modes; any other request matches 24 bits or more. For example, a 32-bit 1920x1080
    // mode is listed for FMT_X8R8G8B8 but not for FMT_R5G6B5. Each mode is reported with the
    // requested format.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode{};
      if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        continue;
      }
      const int bits = int(SDL_BITSPERPIXEL(mode.format));
      const bool matches = Is16Bit(format) ? (bits == 15 || bits == 16) : bits >= 24;
      if (matches) {
        modes.push_back({uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), format});
      }
    }
    return modes;
  }

  // This is 1 until a device has been created.
  uint32_t GetMaxAnisotropy() const override { return m_maxAnisotropy; }

  GfxResult CreateDevice(const PPresentParameters& parameters,
                         std::unique_ptr<IGfxDevice>* device) override {
    // The output is cleared first, so every failure leaves it null.
    device->reset();
    auto* appWindow = static_cast<AppWindow*>(parameters.deviceWindow);
    SDL_Window* window = appWindow ? appWindow->GetSdlWindow() : nullptr;
    if (!window || !m_video) {
      SetGfxLastError(window ? SDL_GetError() : "no device window");
      return kGfxInvalidCall;
    }
    if (!parameters.windowed && parameters.backBufferFormat == FMT_UNKNOWN) {
      SetGfxLastError("no back-buffer format");
      return kGfxInvalidCall;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      SetGfxLastError(SDL_GetError());
      return kGfxNotAvailable;
    }
    // The context must be current before Initialise makes any GL call.
    SDL_GL_MakeCurrent(window, context);
    auto created = std::make_unique<CGLDevice>(window, context, parameters);
    std::string error;
    // On failure, `created` is destroyed here, and its destructor deletes the context.
    if (!created->Initialise(&error)) {
      SetGfxLastError(error);
      return kGfxNotAvailable;
    }
    m_maxAnisotropy = created->GetMaxAnisotropy();
    *device = std::move(created);
    return kGfxOk;
  }

 private:
  bool m_video;
  uint32_t m_maxAnisotropy = 1;
};

}  // namespace

std::unique_ptr<IGfxSystem> CreateGLSystem() {
  return std::make_unique<CGLSystem>();
}
