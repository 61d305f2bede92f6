#include "platform/gfx/GLDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/AppWindow.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/ImageWriter.h"

namespace {

GLenum GLBlend(uint32_t blend) {
  switch (blend) {
    case BLEND_ZERO:
      return GL_ZERO;
    case BLEND_ONE:
      return GL_ONE;
    case BLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

GLenum GLBlendOp(uint32_t op) {
  switch (op) {
    case BLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
      return GL_MIN;
    case BLENDOP_MAX:
      return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum GLCompare(uint32_t cmp) {
  switch (cmp) {
    case CMP_NEVER:
      return GL_NEVER;
    case CMP_LESS:
      return GL_LESS;
    case CMP_EQUAL:
      return GL_EQUAL;
    case CMP_LESSEQUAL:
      return GL_LEQUAL;
    case CMP_GREATER:
      return GL_GREATER;
    case CMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
      return GL_GEQUAL;
  }
  return GL_ALWAYS;
}

GLenum GLAddress(uint32_t address) {
  switch (address) {
    case TADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
    case TADDRESS_MIRRORONCE:
      return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
  }
  return GL_REPEAT;
}

void ColorToFloats(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

void CopyColor(const PColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

void CopyMatrix(const PMatrix& m, float out[16]) {
  std::memcpy(out, &m.m[0][0], sizeof(float) * 16);
}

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

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

GLuint CompileShader(GLenum kind, const std::string& text, std::string* error) {
  GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    *error = ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

CGLResource::CGLResource(CGLDevice* device) : m_link(device->GetLink()) {}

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

CGLTexture::~CGLTexture() {
  Unbind(this);
  if (CGLDevice* device = Device()) {
    device->ForgetTarget(this);
    if (m_framebuffer) {
      glDeleteFramebuffers(1, &m_framebuffer);
    }
    glDeleteTextures(1, &m_name);
  }
}

uint32_t CGLTexture::GetWidth(uint32_t level) const {
  return level < m_sizes.size() ? m_sizes[level].first : 0;
}

uint32_t CGLTexture::GetHeight(uint32_t level) const {
  return level < m_sizes.size() ? m_sizes[level].second : 0;
}

uint32_t CGLTexture::SetLOD(uint32_t level) {
  const uint32_t old = m_lod;
  m_lod = std::min(level, m_levels ? m_levels - 1 : 0);
  if (CGLDevice* device = Device()) {
    glBindTexture(m_target, m_name);
    glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, GLint(m_lod));
    device->MarkTexturesDirty();  // the binding of the active unit changed
  }
  return old;
}

CGLBuffer::CGLBuffer(CGLDevice* device, uint32_t length, bool growable)
    : CGLResource(device), m_length(length), m_storeSize(growable ? 0 : length) {
  glGenBuffers(1, &m_name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
  glBufferData(GL_COPY_WRITE_BUFFER, m_storeSize, nullptr, GL_DYNAMIC_DRAW);
}

CGLBuffer::~CGLBuffer() {
  if (Device()) {
    // Deleting a mapped buffer unmaps it.
    glDeleteBuffers(1, &m_name);
  }
}

GfxResult CGLBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (size == 0 && offset <= m_length) {
    size = m_length - offset;
  }
  if (m_locked || offset > m_length || uint64_t(offset) + size > m_length) {
    *data = nullptr;
    return kGfxInvalidCall;
  }
  m_locked = true;
  m_lockOffset = offset;
  m_lockSize = size;
  m_discard = (flags & LOCK_DISCARD) != 0;
  *data = nullptr;
  if (Device() && size > 0 && uint64_t(offset) + size <= m_storeSize) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    // A discarded store is orphaned: the driver keeps drawing from the old one.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                              (m_discard ? GL_MAP_INVALIDATE_BUFFER_BIT : 0);
    *data = glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
  }
  if (!*data) {
    // Left uninitialised: only the pages written become resident.
    m_staged.reset(new uint8_t[size > 0 ? size : 1]);
    *data = m_staged.get();
  }
  return kGfxOk;
}

void CGLBuffer::Grow(uint32_t needed) {
  // Half as much again, within the length, so that a slowly growing frame does
  // not make a new store every time.
  const auto size = uint32_t(std::min<uint64_t>(m_length, uint64_t(needed) + needed / 2));
  std::vector<uint8_t> kept;
  if (!m_discard && m_storeSize > 0) {
    kept.resize(m_storeSize);
    glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kept.size()), kept.data());
  }
  glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
  if (!kept.empty()) {
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kept.size()), kept.data());
  }
  m_storeSize = size;
}

GfxResult CGLBuffer::Unlock(uint32_t written) {
  if (!m_locked) {
    return kGfxInvalidCall;
  }
  m_locked = false;
  written = std::min(written, m_lockSize);
  const std::unique_ptr<uint8_t[]> staged = std::move(m_staged);
  if (!Device()) {
    return kGfxOk;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
  if (!staged) {
    if (written > 0) {
      glFlushMappedBufferRange(GL_COPY_WRITE_BUFFER, 0, written);
    }
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    return kGfxOk;
  }
  if (written == 0) {
    return kGfxOk;
  }
  if (uint64_t(m_lockOffset) + written > m_storeSize) {
    // A fresh store: nothing draws from it yet.
    Grow(m_lockOffset + written);
  } else if (m_discard) {
    // Orphans the store as the mapping of a discarding lock does.
    if (void* target = glMapBufferRange(GL_COPY_WRITE_BUFFER, m_lockOffset, written,
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) {
      std::memcpy(target, staged.get(), written);
      glUnmapBuffer(GL_COPY_WRITE_BUFFER);
      return kGfxOk;
    }
  }
  glBufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, written, staged.get());
  return kGfxOk;
}

namespace {

// Either kind of buffer; the vertex kind adds its format.
template <class Interface>
class GLBuffer : public Interface {
 public:
  GLBuffer(CGLDevice* device, uint32_t length, uint32_t usage)
      : m_buffer(device, length, (usage & USAGE_DYNAMIC) != 0),
        m_usage(usage),
        m_link(device->GetLink()) {}
  ~GLBuffer() override {
    if (m_link->device) {
      m_link->device->ForgetResource(static_cast<Interface*>(this));
    }
  }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return m_buffer.Lock(offset, size, data, flags);
  }
  GfxResult Unlock() override { return m_buffer.Unlock(~0u); }
  GfxResult UnlockWritten(uint32_t written) override { return m_buffer.Unlock(written); }
  uint32_t GetLength() const override { return m_buffer.Length(); }
  uint32_t GetUsage() const override { return m_usage; }
  GLuint Name() const { return m_buffer.Name(); }
  uint32_t StoreSize() const { return m_buffer.StoreSize(); }

 private:
  CGLBuffer m_buffer;
  uint32_t m_usage;
  std::shared_ptr<PGfxDeviceLink> m_link;
};

class GLVertexBuffer final : public GLBuffer<IGfxVertexBuffer> {
 public:
  GLVertexBuffer(CGLDevice* device, uint32_t length, uint32_t usage, uint32_t fvf)
      : GLBuffer(device, length, usage), m_fvf(fvf) {}
  uint32_t GetFvf() const override { return m_fvf; }

 private:
  uint32_t m_fvf;
};

using GLIndexBuffer = GLBuffer<IGfxIndexBuffer>;

}  // namespace

// ---------------------------------------------------------------------------
// Effects

CGLEffect::CGLEffect(CGLDevice* device, const PEffectDesc& desc, CGfxEffectPool* pool,
                     const std::string& name, std::string* errors)
    : CGfxEffectBase(device, desc, pool), m_deviceLink(device->GetLink()) {
  m_vertexDeclarations = Declarations(false);
  m_fragmentDeclarations = Declarations(true);
  m_passes.resize(desc.techniques.size());
  for (size_t t = 0; t < desc.techniques.size(); ++t) {
    const PEffectTechniqueDesc& technique = desc.techniques[t];
    bool ok = true;
    for (const PEffectPassDesc& passDesc : technique.passes) {
      Pass pass;
      if (!passDesc.vertexShader.empty() || !passDesc.fragmentShader.empty()) {
        if (const PEffectShaderDesc* shader =
                desc.FindShader(passDesc.vertexShader, PShaderStage::Vertex)) {
          pass.vertex = {false, shader->source, shader->firstLine};
        }
        if (const PEffectShaderDesc* shader =
                desc.FindShader(passDesc.fragmentShader, PShaderStage::Fragment)) {
          pass.fragment = {false, shader->source, shader->firstLine};
        }
        std::string error;
        if (!Build(device, pass, false, &pass.full, &error)) {
          ok = false;
          *errors += name + ": technique '" + technique.name + "', pass '" + passDesc.name +
                     "':\n" + error;
          if (!errors->empty() && errors->back() != '\n') {
            *errors += '\n';
          }
          break;
        }
      }
      m_passes[t].push_back(std::move(pass));
    }
    m_valid[t] = ok;
  }
}

CGLEffect::~CGLEffect() {
  if (auto* device = static_cast<CGLDevice*>(m_deviceLink->device)) {
    for (auto& technique : m_passes) {
      for (Pass& pass : technique) {
        device->ReleaseProgram(pass.full.program);
        device->ReleaseProgram(pass.plain.program);
      }
    }
  }
}

GLuint CGLEffect::Build(CGLDevice* device, const Pass& pass, bool plainFinish, Program* program,
                        std::string* error) const {
  program->program = device->BuildProgram(pass.vertex, pass.fragment, m_vertexDeclarations,
                                          m_fragmentDeclarations, error, plainFinish);
  program->uniforms.clear();
  for (size_t p = 0; program->program && p < m_params.size(); ++p) {
    const GLint location = glGetUniformLocation(program->program, m_params[p].name.c_str());
    if (location >= 0) {
      program->uniforms.push_back({p, location});
    }
  }
  return program->program;
}

std::string CGLEffect::Declarations(bool fragment) const {
  std::string text;
  for (const Parameter& param : m_params) {
    const char* type = nullptr;
    switch (param.type) {
      case PEffectParamType::Float:
        type = "float";
        break;
      case PEffectParamType::Float2:
        type = "vec2";
        break;
      case PEffectParamType::Float3:
        type = "vec3";
        break;
      case PEffectParamType::Float4:
        type = "vec4";
        break;
      case PEffectParamType::Float4x4:
        type = "mat4";
        break;
      case PEffectParamType::Int:
        type = "int";
        break;
      case PEffectParamType::Texture:
        type = fragment ? "sampler2D" : nullptr;
        break;
      case PEffectParamType::TextureCube:
        type = fragment ? "samplerCube" : nullptr;
        break;
    }
    if (type) {
      text += std::string("uniform ") + type + " " + param.name + ";\n";
    }
  }
  return text;
}

GfxResult CGLEffect::ApplyPass(uint32_t technique, uint32_t pass) {
  m_current = &m_passes[technique][pass];
  m_current->full.uploadedVersion = ~0u;
  m_current->plain.uploadedVersion = ~0u;
  m_selected = nullptr;
  return kGfxOk;
}

GLuint CGLEffect::SelectProgram(bool plainFinish) {
  if (!m_current || m_current->full.program == 0) {
    m_selected = nullptr;
    return 0;
  }
  m_selected = &m_current->full;
  if (plainFinish) {
    if (!m_current->plainTried) {
      m_current->plainTried = true;
      auto* device = static_cast<CGLDevice*>(m_deviceLink->device);
      std::string error;
      if (device) {
        Build(device, *m_current, true, &m_current->plain, &error);
      }
    }
    // A copy that did not build leaves the full program in use.
    if (m_current->plain.program) {
      m_selected = &m_current->plain;
    }
  }
  return m_selected->program;
}

void CGLEffect::UploadUniforms() {
  if (!m_selected || m_selected->program == 0) {
    return;
  }
  const uint32_t poolVersion = m_pool ? m_pool->version : 0;
  const bool changed = m_selected->uploadedVersion != m_valueVersion ||
                       m_selected->uploadedPoolVersion != poolVersion;
  m_selected->uploadedVersion = m_valueVersion;
  m_selected->uploadedPoolVersion = poolVersion;
  GLint extraUnit = GLint(kMaxTextureStages);
  for (const Uniform& uniform : m_selected->uniforms) {
    const Parameter& param = m_params[uniform.parameter];
    const PEffectValue& value = param.shared >= 0 ? m_pool->values[param.shared] : param.own;
    const float* v = value.value.data();
    if (param.type == PEffectParamType::Texture || param.type == PEffectParamType::TextureCube) {
      if (param.stage >= 0) {
        if (changed) {
          glUniform1i(uniform.location, param.stage);
        }
        continue;
      }
      // Textures without a stage take units above the device's stages; other
      // effects use those units too, so they are bound again for every draw.
      glUniform1i(uniform.location, extraUnit);
      glActiveTexture(GL_TEXTURE0 + GLenum(extraUnit));
      auto* texture = static_cast<CGLTexture*>(value.texture);
      const GLenum target =
          param.type == PEffectParamType::TextureCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      glBindTexture(target, texture && texture->Target() == target ? texture->Name() : 0);
      glBindSampler(GLuint(extraUnit), 0);
      ++extraUnit;
      continue;
    }
    if (!changed) {
      continue;
    }
    switch (param.type) {
      case PEffectParamType::Float:
        glUniform1f(uniform.location, v[0]);
        break;
      case PEffectParamType::Float2:
        glUniform2fv(uniform.location, 1, v);
        break;
      case PEffectParamType::Float3:
        glUniform3fv(uniform.location, 1, v);
        break;
      case PEffectParamType::Float4:
        glUniform4fv(uniform.location, 1, v);
        break;
      case PEffectParamType::Float4x4:
        glUniformMatrix4fv(uniform.location, 1, GL_FALSE, v);
        break;
      case PEffectParamType::Int:
        glUniform1i(uniform.location, GLint(v[0]));
        break;
      default:
        break;
    }
  }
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

CGLDevice::~CGLDevice() {
  WriteLastFrame();
  // Resources that outlive the device must not touch GL any more.
  m_link->device = nullptr;
  SDL_GL_MakeCurrent(m_window, m_context);
  DestroyBackBuffer();
  if (m_fixedProgram) {
    glDeleteProgram(m_fixedProgram);
  }
  glDeleteSamplers(GLsizei(std::size(m_samplers)), m_samplers);
  glDeleteTextures(1, &m_white2D);
  glDeleteTextures(1, &m_whiteCube);
  glDeleteBuffers(1, &m_streamBuffer);
  glDeleteBuffers(1, &m_fixedBuffer);
  glDeleteVertexArrays(1, &m_vertexArray);
  SDL_GL_DeleteContext(m_context);
}

bool CGLDevice::Initialise(std::string* error) {
  if (epoxy_gl_version() < 33) {
    *error = "OpenGL 3.3 is not available";
    return false;
  }
  m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    m_maxAnisotropy = std::max<uint32_t>(1, uint32_t(maximum));
  }
  SDL_GL_SetSwapInterval(m_parameters.presentImmediately ? 0 : 1);

  glGenVertexArrays(1, &m_vertexArray);
  glBindVertexArray(m_vertexArray);
  glGenBuffers(1, &m_streamBuffer);
  glGenBuffers(1, &m_fixedBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, m_fixedBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(PGLFixedBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFixedBlockBinding, m_fixedBuffer);
  glGenSamplers(GLsizei(std::size(m_samplers)), m_samplers);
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
  m_fixedProgram = BuildProgram({}, {}, "", "", &programError);
  if (!m_fixedProgram) {
    *error = "the built-in program does not compile:\n" + programError;
    return false;
  }
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  if (!CreateBackBuffer(error)) {
    return false;
  }
  m_dirty = DIRTY_ALL;
  return true;
}

bool CGLDevice::CreateBackBuffer(std::string* error) {
  const GLsizei width = GLsizei(std::max<uint32_t>(1, m_parameters.backBufferWidth));
  const GLsizei height = GLsizei(std::max<uint32_t>(1, m_parameters.backBufferHeight));
  glGenFramebuffers(1, &m_backFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
  glGenRenderbuffers(1, &m_backColor);
  glBindRenderbuffer(GL_RENDERBUFFER, m_backColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColor);
  if (m_parameters.enableAutoDepthStencil) {
    glGenRenderbuffers(1, &m_backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    *error = "the back buffer cannot be created";
    return false;
  }
  m_target = nullptr;
  BindTarget();
  return true;
}

void CGLDevice::DestroyBackBuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &m_backFramebuffer);
  glDeleteRenderbuffers(1, &m_backColor);
  glDeleteRenderbuffers(1, &m_backDepth);
  m_backFramebuffer = m_backColor = m_backDepth = 0;
}

void CGLDevice::BindTarget() {
  if (auto* target = static_cast<CGLTexture*>(m_target)) {
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    m_targetWidth = target->GetWidth(0);
    m_targetHeight = target->GetHeight(0);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    m_targetWidth = std::max<uint32_t>(1, m_parameters.backBufferWidth);
    m_targetHeight = std::max<uint32_t>(1, m_parameters.backBufferHeight);
  }
  glViewport(0, 0, GLsizei(m_targetWidth), GLsizei(m_targetHeight));
  m_dirty |= DIRTY_TRANSFORM;
}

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
  m_dirty = DIRTY_ALL;
  m_rasterDirty = true;
  return kGfxOk;
}

GfxResult CGLDevice::BeginScene() {
  if (m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = true;
  return kGfxOk;
}

GfxResult CGLDevice::EndScene() {
  if (!m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = false;
  return kGfxOk;
}

GfxResult CGLDevice::Present() {
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  KeepPresentedFrame();
  // The back buffer is stored top row first; the window's row 0 is its bottom.
  glBlitFramebuffer(0, 0, GLint(m_parameters.backBufferWidth), GLint(m_parameters.backBufferHeight),
                    0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(m_window);
  BindTarget();
  return kGfxOk;
}

void CGLDevice::KeepPresentedFrame() {
  if (m_lastFramePath.empty()) {
    return;
  }
  m_lastFrame.resize(size_t(m_parameters.backBufferWidth) * m_parameters.backBufferHeight);
  glReadPixels(0, 0, GLsizei(m_parameters.backBufferWidth), GLsizei(m_parameters.backBufferHeight),
               GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_lastFrame.data());
}

void CGLDevice::WriteLastFrame() const {
  if (m_lastFramePath.empty() || m_lastFrame.empty()) {
    return;
  }
  PImageLevel level;
  level.width = m_parameters.backBufferWidth;
  level.height = m_parameters.backBufferHeight;
  level.pixels.reserve(m_lastFrame.size() * 4);
  for (const uint32_t argb : m_lastFrame) {
    level.pixels.push_back(uint8_t(argb >> 16));
    level.pixels.push_back(uint8_t(argb >> 8));
    level.pixels.push_back(uint8_t(argb));
    level.pixels.push_back(uint8_t(argb >> 24));
  }
  const std::vector<uint8_t> bytes = EncodeTga(level, true, false);
  std::ofstream(m_lastFramePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

GfxResult CGLDevice::Clear(uint32_t flags, uint32_t color, float z) {
  GLbitfield mask = 0;
  if (flags & CLEAR_TARGET) {
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glDisable(GL_SCISSOR_TEST);
  glClear(mask);
  m_rasterDirty = true;
  return kGfxOk;
}

void CGLDevice::UploadFixedBlock() {
  const PGfxState& s = m_state;
  auto rs = [&](PRenderState state) { return s.renderStates[uint32_t(state)]; };
  PGLFixedBlock& b = m_block;
  const PMatrix worldView = s.world * s.view;
  CopyMatrix(s.world, b.world);
  CopyMatrix(s.view, b.view);
  CopyMatrix(s.projection, b.projection);
  CopyMatrix(worldView, b.worldView);
  CopyMatrix(worldView * s.projection, b.worldViewProjection);
  PMatrix inverse;
  if (!MatrixInverse(worldView, &inverse)) {
    inverse = PMatrix();
  }
  CopyMatrix(MatrixTranspose(inverse), b.normalMatrix);
  CopyColor(s.material.diffuse, b.materialDiffuse);
  CopyColor(s.material.ambient, b.materialAmbient);
  CopyColor(s.material.specular, b.materialSpecular);
  CopyColor(s.material.emissive, b.materialEmissive);
  b.materialPower[0] = s.material.power;
  ColorToFloats(rs(PRenderState::Ambient), b.globalAmbient);
  ColorToFloats(rs(PRenderState::FogColor), b.fogColor);
  b.fogParams[0] = StateToFloat(rs(PRenderState::FogStart));
  b.fogParams[1] = StateToFloat(rs(PRenderState::FogEnd));
  b.fogParams[2] = StateToFloat(rs(PRenderState::FogDensity));
  uint32_t fogMode = rs(PRenderState::FogTableMode);
  if (fogMode == FOG_NONE) {
    fogMode = rs(PRenderState::FogVertexMode);
  }
  b.fogParams[3] = rs(PRenderState::FogEnable) ? float(std::min<uint32_t>(fogMode, 3)) : 0.0f;
  ColorToFloats(rs(PRenderState::TextureFactor), b.textureFactor);
  b.target[0] = 1.0f / float(m_targetWidth);
  b.target[1] = 1.0f / float(m_targetHeight);
  b.target[2] = float(m_targetWidth);
  b.target[3] = float(m_targetHeight);
  b.switches[0] = rs(PRenderState::Lighting) ? 1 : 0;
  b.switches[1] = rs(PRenderState::SpecularEnable) ? 1 : 0;
  b.switches[2] = rs(PRenderState::RangeFogEnable) ? 1 : 0;
  b.switches[3] = rs(PRenderState::NormalizeNormals) ? 1 : 0;
  const uint32_t fvf = s.fvf;
  const bool hasDiffuse = fvf & FVF_DIFFUSE;
  const bool hasSpecular = fvf & FVF_SPECULAR;
  // A colour source the vertex lacks falls back to the material.
  auto source = [&](PRenderState state) {
    const uint32_t value = rs(state);
    if (!rs(PRenderState::ColorVertex)) {
      return 0;
    }
    if (value == MCS_COLOR1 && hasDiffuse) {
      return 1;
    }
    if (value == MCS_COLOR2 && hasSpecular) {
      return 2;
    }
    return 0;
  };
  b.sources[0] = source(PRenderState::DiffuseMaterialSource);
  b.sources[1] = source(PRenderState::SpecularMaterialSource);
  b.sources[2] = source(PRenderState::AmbientMaterialSource);
  b.sources[3] = source(PRenderState::EmissiveMaterialSource);
  b.vertexFormat[0] = (fvf & FVF_XYZRHW) ? 1 : 0;
  b.vertexFormat[1] = (fvf & FVF_NORMAL) ? 1 : 0;
  b.vertexFormat[2] = hasDiffuse ? 1 : 0;
  b.vertexFormat[3] = hasSpecular ? 1 : 0;
  b.misc[1] = rs(PRenderState::LocalViewer) ? 1 : 0;
  b.misc[2] = int(s.stageStates[0][uint32_t(PTextureStageState::TexCoordIndex)] & 7);
  b.misc[3] = int(s.stageStates[1][uint32_t(PTextureStageState::TexCoordIndex)] & 7);
  for (int stage = 0; stage < kFixedStageCount; ++stage) {
    const auto& st = s.stageStates[stage];
    b.stageColor[stage][0] = int(st[uint32_t(PTextureStageState::ColorOp)]);
    b.stageColor[stage][1] = int(st[uint32_t(PTextureStageState::ColorArg1)]);
    b.stageColor[stage][2] = int(st[uint32_t(PTextureStageState::ColorArg2)]);
    b.stageColor[stage][3] = s.textures[stage] && !s.textures[stage]->IsCube() ? 1 : 0;
    b.stageAlpha[stage][0] = int(st[uint32_t(PTextureStageState::AlphaOp)]);
    b.stageAlpha[stage][1] = int(st[uint32_t(PTextureStageState::AlphaArg1)]);
    b.stageAlpha[stage][2] = int(st[uint32_t(PTextureStageState::AlphaArg2)]);
    b.stageAlpha[stage][3] = 0;
  }
  b.alphaTest[0] = rs(PRenderState::AlphaTestEnable) ? 1 : 0;
  b.alphaTest[1] = int(rs(PRenderState::AlphaFunc));
  b.alphaTest[2] = int(rs(PRenderState::AlphaRef) & 0xFF);
  // Enabled lights in index order, in view space.
  int count = 0;
  for (uint32_t i = 0; i < kMaxLights; ++i) {
    if (!s.lightEnabled[i]) {
      continue;
    }
    const PLight& light = s.lights[i];
    PGLLight& out = b.lights[count++];
    CopyColor(light.diffuse, out.diffuse);
    CopyColor(light.specular, out.specular);
    CopyColor(light.ambient, out.ambient);
    const PVector3 position = Vec3TransformCoord(light.position, s.view);
    const PVector3 direction = Vec3TransformNormal(light.direction, s.view);
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.position[3] = float(light.type);
    out.direction[0] = direction.x;
    out.direction[1] = direction.y;
    out.direction[2] = direction.z;
    out.direction[3] = light.range;
    out.attenuation[0] = light.attenuation0;
    out.attenuation[1] = light.attenuation1;
    out.attenuation[2] = light.attenuation2;
    out.attenuation[3] = light.falloff;
    out.spot[0] = std::cos(light.theta * 0.5f);
    out.spot[1] = std::cos(light.phi * 0.5f);
  }
  b.misc[0] = count;
  glBindBuffer(GL_UNIFORM_BUFFER, m_fixedBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(PGLFixedBlock), &b, GL_DYNAMIC_DRAW);
}

void CGLDevice::ApplyRasterState() {
  auto rs = [&](PRenderState state) { return m_state.renderStates[uint32_t(state)]; };
  if (rs(PRenderState::ZEnable)) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthFunc(GLCompare(rs(PRenderState::ZFunc)));
  glDepthMask(rs(PRenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
  if (rs(PRenderState::AlphaBlendEnable)) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glBlendFunc(GLBlend(rs(PRenderState::SrcBlend)), GLBlend(rs(PRenderState::DestBlend)));
  glBlendEquation(GLBlendOp(rs(PRenderState::BlendOp)));
  // Front faces are clockwise on screen, which is OpenGL's counter-clockwise
  // here because both keep row 0 at the top.
  glFrontFace(GL_CCW);
  switch (rs(PRenderState::CullMode)) {
    case CULL_CW:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    case CULL_CCW:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
    default:
      glDisable(GL_CULL_FACE);
      break;
  }
  const uint32_t write = rs(PRenderState::ColorWriteEnable);
  glColorMask(write & 1, write & 2, write & 4, write & 8);
  const uint32_t fill = rs(PRenderState::FillMode);
  glPolygonMode(GL_FRONT_AND_BACK, fill == FILL_POINT       ? GL_POINT
                                   : fill == FILL_WIREFRAME ? GL_LINE
                                                            : GL_FILL);
}

void CGLDevice::BindTextures() {
  for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
    auto* texture = static_cast<CGLTexture*>(m_state.textures[unit]);
    glActiveTexture(GL_TEXTURE0 + unit);
    const bool cube = texture && texture->IsCube();
    glBindTexture(GL_TEXTURE_2D, texture && !cube ? texture->Name() : m_white2D);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube ? texture->Name() : m_whiteCube);

    const auto& sm = m_state.samplerStates[unit];
    const GLuint sampler = m_samplers[unit];
    auto state = [&](PSamplerState s) { return sm[uint32_t(s)]; };
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                        GLint(GLAddress(state(PSamplerState::AddressU))));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                        GLint(GLAddress(state(PSamplerState::AddressV))));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R,
                        GLint(GLAddress(state(PSamplerState::AddressW))));
    float border[4];
    ColorToFloats(state(PSamplerState::BorderColor), border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    const uint32_t mag = state(PSamplerState::MagFilter);
    const uint32_t min = state(PSamplerState::MinFilter);
    const uint32_t mip = state(PSamplerState::MipFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag == TEXF_POINT ? GL_NEAREST : GL_LINEAR);
    const bool minLinear = min != TEXF_POINT && min != TEXF_NONE;
    GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    // A texture of one level (a render target, the white one) samples level 0
    // whatever the mip filter says; without one the rasteriser skips the
    // level-of-detail work.
    const bool oneLevel = !texture || texture->GetLevelCount() <= 1;
    if (!oneLevel && mip == TEXF_POINT) {
      minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (!oneLevel && mip != TEXF_NONE) {
      minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    if (m_maxAnisotropy > 1) {
      const bool aniso = min == TEXF_ANISOTROPIC || mag == TEXF_ANISOTROPIC;
      const uint32_t level =
          aniso ? std::clamp<uint32_t>(state(PSamplerState::MaxAnisotropy), 1, m_maxAnisotropy) : 1;
      glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(level));
    }
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(state(PSamplerState::MaxMipLevel)));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS,
                        StateToFloat(state(PSamplerState::MipMapLodBias)));
    glBindSampler(unit, sampler);
  }
}

void CGLDevice::SetupVertexFormat(GLuint buffer, uintptr_t offset, uint32_t stride) {
  const uint32_t fvf = m_state.fvf;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  uintptr_t at = offset;
  auto pointer = [&](GLuint index, GLint size, GLenum type, GLboolean normalised, uint32_t bytes) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalised, GLsizei(stride),
                          reinterpret_cast<const void*>(at));
    at += bytes;
  };
  auto absent = [&](GLuint index, float x, float y, float z, float w) {
    glDisableVertexAttribArray(index);
    glVertexAttrib4f(index, x, y, z, w);
  };
  if (fvf & FVF_XYZRHW) {
    pointer(ATTRIB_POSITION, 4, GL_FLOAT, GL_FALSE, 16);
  } else {
    pointer(ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 12);
  }
  if (fvf & FVF_NORMAL) {
    pointer(ATTRIB_NORMAL, 3, GL_FLOAT, GL_FALSE, 12);
  } else {
    absent(ATTRIB_NORMAL, 0, 0, 0, 0);
  }
  // ARGB words are B, G, R, A in memory.
  if (fvf & FVF_DIFFUSE) {
    pointer(ATTRIB_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  } else {
    absent(ATTRIB_DIFFUSE, 1, 1, 1, 1);
  }
  if (fvf & FVF_SPECULAR) {
    pointer(ATTRIB_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
  } else {
    absent(ATTRIB_SPECULAR, 0, 0, 0, 0);
  }
  const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  if (sets >= 1) {
    pointer(ATTRIB_TEX0, 2, GL_FLOAT, GL_FALSE, 8);
  } else {
    absent(ATTRIB_TEX0, 0, 0, 0, 1);
  }
  if (sets >= 2) {
    pointer(ATTRIB_TEX1, 2, GL_FLOAT, GL_FALSE, 8);
  } else {
    absent(ATTRIB_TEX1, 0, 0, 0, 1);
  }
}

GfxResult CGLDevice::PrepareDraw(PPrimitive type, uint32_t primCount, GLenum* mode,
                                 GLsizei* count) {
  if (!m_inScene || !GLMode(type, mode) || FvfStride(m_state.fvf) == 0) {
    return kGfxInvalidCall;
  }
  *count = GLsizei(PrimitiveVertexCount(type, primCount));
  auto* effect = static_cast<CGLEffect*>(m_activeEffect);
  if (m_dirty & (DIRTY_TRANSFORM | DIRTY_RENDERSTATE | DIRTY_STAGE | DIRTY_LIGHT | DIRTY_MATERIAL |
                 DIRTY_TEXTURE)) {
    UploadFixedBlock();
  }
  // Without fog and alpha test an effect's pixels skip those steps entirely
  // (the software rasteriser runs every branch for every pixel).
  const bool fogged = int(m_block.fogParams[3]) != 0 && m_block.vertexFormat[0] == 0;
  const bool plainFinish = !fogged && m_block.alphaTest[0] == 0;
  GLuint program = effect ? effect->SelectProgram(plainFinish) : 0;
  if (program == 0) {
    program = m_fixedProgram;
  }
  if (program != m_currentProgram) {
    glUseProgram(program);
    m_currentProgram = program;
  }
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
  m_dirty = 0;
  return kGfxOk;
}

GfxResult CGLDevice::DrawPrimitive(PPrimitive type, uint32_t startVertex, uint32_t primCount) {
  auto* buffer = static_cast<GLVertexBuffer*>(m_state.stream);
  GLenum mode;
  GLsizei count;
  if (!buffer || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  const uint64_t end = uint64_t(m_state.streamOffset) +
                       (uint64_t(startVertex) + uint64_t(count)) * m_state.streamStride;
  if (end > buffer->StoreSize()) {
    return kGfxInvalidCall;
  }
  SetupVertexFormat(buffer->Name(), m_state.streamOffset, m_state.streamStride);
  glDrawArrays(mode, GLint(startVertex), count);
  return kGfxOk;
}

GfxResult CGLDevice::DrawIndexedPrimitive(PPrimitive type, int32_t baseVertex, uint32_t, uint32_t,
                                          uint32_t startIndex, uint32_t primCount) {
  auto* buffer = static_cast<GLVertexBuffer*>(m_state.stream);
  auto* indices = static_cast<GLIndexBuffer*>(m_state.indices);
  GLenum mode;
  GLsizei count;
  if (!buffer || !indices || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  if ((uint64_t(startIndex) + uint64_t(count)) * 2 > indices->StoreSize()) {
    return kGfxInvalidCall;
  }
  SetupVertexFormat(buffer->Name(), m_state.streamOffset, m_state.streamStride);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name());
  glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
  return kGfxOk;
}

GfxResult CGLDevice::DrawPrimitiveUP(PPrimitive type, uint32_t primCount, const void* vertices,
                                     uint32_t stride) {
  GLenum mode;
  GLsizei count;
  if (!vertices || stride == 0 || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, vertices, GL_STREAM_DRAW);
  SetupVertexFormat(m_streamBuffer, 0, stride);
  glDrawArrays(mode, 0, count);
  // Like the device's own user-memory draws, this leaves no stream bound.
  m_state.stream = nullptr;
  return kGfxOk;
}

GfxResult CGLDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                        std::unique_ptr<IGfxVertexBuffer>* buffer) {
  if (length == 0) {
    buffer->reset();
    return kGfxInvalidCall;
  }
  *buffer = std::make_unique<GLVertexBuffer>(this, length, usage, fvf);
  return kGfxOk;
}

GfxResult CGLDevice::CreateIndexBuffer(uint32_t length, uint32_t usage,
                                       std::unique_ptr<IGfxIndexBuffer>* buffer) {
  if (length == 0) {
    buffer->reset();
    return kGfxInvalidCall;
  }
  *buffer = std::make_unique<GLIndexBuffer>(this, length, usage);
  return kGfxOk;
}

GfxResult CGLDevice::CreateTexture(const PImage& image, std::unique_ptr<IGfxTexture>* texture) {
  texture->reset();
  if (image.levels.empty() || image.levelCount == 0 ||
      image.levels.size() != size_t(image.faceCount) * image.levelCount ||
      (image.faceCount != 1 && image.faceCount != 6)) {
    return kGfxInvalidCall;
  }
  const PImage* source = &image;
  PImage decompressed;
  if (IsCompressed(image.format) && !m_s3tc) {
    decompressed = image;
    DecompressImage(&decompressed);
    source = &decompressed;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (uint32_t level = 0; level < source->levelCount; ++level) {
    sizes.emplace_back(source->Level(0, level).width, source->Level(0, level).height);
  }
  const GLenum target = source->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  while (glGetError() != GL_NO_ERROR) {
  }
  auto created = std::make_unique<CGLTexture>(this, target, source->levelCount, sizes);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(target, created->Name());
  m_dirty |= DIRTY_TEXTURE;
  GLenum compressed = 0;
  switch (source->format) {
    case PPixelFormat::DXT1:
      compressed = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      break;
    case PPixelFormat::DXT3:
      compressed = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      break;
    case PPixelFormat::DXT5:
      compressed = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      break;
    case PPixelFormat::RGBA8:
      break;
  }
  for (uint32_t face = 0; face < source->faceCount; ++face) {
    const GLenum faceTarget = source->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    for (uint32_t level = 0; level < source->levelCount; ++level) {
      const PImageLevel& data = source->Level(face, level);
      if (data.pixels.size() < LevelByteSize(source->format, data.width, data.height)) {
        return kGfxInvalidCall;
      }
      if (compressed) {
        glCompressedTexImage2D(
            faceTarget, GLint(level), compressed, GLsizei(data.width), GLsizei(data.height), 0,
            GLsizei(LevelByteSize(source->format, data.width, data.height)), data.pixels.data());
      } else {
        glTexImage2D(faceTarget, GLint(level), GL_RGBA8, GLsizei(data.width), GLsizei(data.height),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, data.pixels.data());
      }
    }
  }
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(source->levelCount - 1));
  if (glGetError() != GL_NO_ERROR) {
    return kGfxInvalidData;
  }
  *texture = std::move(created);
  return kGfxOk;
}

GfxResult CGLDevice::CreateRenderTarget(uint32_t width, uint32_t height,
                                        std::unique_ptr<IGfxTexture>* target) {
  target->reset();
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    return kGfxInvalidCall;
  }
  auto created = std::make_unique<CGLTexture>(
      this, GL_TEXTURE_2D, 1, std::vector<std::pair<uint32_t, uint32_t>>{{width, height}});
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, created->Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, created->Name(), 0);
  created->SetFramebuffer(framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  BindTarget();
  m_dirty |= DIRTY_TEXTURE;
  if (!complete) {
    return kGfxOutOfMemory;
  }
  *target = std::move(created);
  return kGfxOk;
}

GfxResult CGLDevice::SetRenderTarget(IGfxTexture* target) {
  if (target && !target->IsRenderTarget()) {
    return kGfxInvalidCall;
  }
  m_target = target;
  BindTarget();
  return kGfxOk;
}

void CGLDevice::ForgetTarget(const IGfxTexture* texture) {
  if (m_target == texture) {
    m_target = nullptr;
    BindTarget();
  }
}

GfxResult CGLDevice::StretchBackBuffer(IGfxTexture* target) {
  auto* texture = static_cast<CGLTexture*>(target);
  if (!texture || !texture->IsRenderTarget()) {
    return kGfxInvalidCall;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, texture->Framebuffer());
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, GLint(m_parameters.backBufferWidth), GLint(m_parameters.backBufferHeight),
                    0, 0, GLint(texture->GetWidth(0)), GLint(texture->GetHeight(0)),
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  BindTarget();
  return kGfxOk;
}

GfxResult CGLDevice::CreateEffect(const PEffectDesc& desc, const std::string& name,
                                  IGfxEffectPool* pool, std::unique_ptr<IGfxEffect>* effect,
                                  std::string* errors) {
  std::string messages;
  auto created =
      std::make_unique<CGLEffect>(this, desc, static_cast<CGfxEffectPool*>(pool), name, &messages);
  m_currentProgram = 0;
  if (errors) {
    *errors = messages;
  }
  if (!created->AnyValid()) {
    effect->reset();
    return kGfxCompileFailed;
  }
  *effect = std::move(created);
  return kGfxOk;
}

GfxResult CGLDevice::ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
  *width = m_targetWidth;
  *height = m_targetHeight;
  pixels->assign(size_t(m_targetWidth) * m_targetHeight, 0);
  glReadPixels(0, 0, GLsizei(m_targetWidth), GLsizei(m_targetHeight), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
  return kGfxOk;
}

GLuint CGLDevice::BuildProgram(const PGLStageSource& vertex, const PGLStageSource& fragment,
                               const std::string& vertexDeclarations,
                               const std::string& fragmentDeclarations, std::string* error,
                               bool plainFinish) {
  std::string log;
  const GLuint vs =
      CompileShader(GL_VERTEX_SHADER, BuildVertexShader(vertex, vertexDeclarations), &log);
  if (!vs) {
    *error = "vertex shader: " + log;
    return 0;
  }
  const GLuint fs = CompileShader(
      GL_FRAGMENT_SHADER, BuildFragmentShader(fragment, fragmentDeclarations, plainFinish), &log);
  if (!fs) {
    glDeleteShader(vs);
    *error = "fragment shader: " + log;
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    *error = "link: " + ProgramLog(program);
    glDeleteProgram(program);
    return 0;
  }
  const GLuint block = glGetUniformBlockIndex(program, "MudFixed");
  if (block != GL_INVALID_INDEX) {
    glUniformBlockBinding(program, block, kFixedBlockBinding);
  }
  glUseProgram(program);
  for (GLint stage = 0; stage < kFixedStageCount; ++stage) {
    const std::string name = "mud_Stage" + std::to_string(stage);
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) {
      glUniform1i(location, stage);
    }
  }
  glUseProgram(m_currentProgram);
  return program;
}

void CGLDevice::ReleaseProgram(GLuint program) {
  if (program == 0) {
    return;
  }
  if (m_currentProgram == program) {
    glUseProgram(0);
    m_currentProgram = 0;
  }
  glDeleteProgram(program);
}

// ---------------------------------------------------------------------------
// System

namespace {

bool Is16Bit(PFormat format) {
  return format == FMT_R5G6B5 || format == FMT_X1R5G5B5 || format == FMT_A1R5G5B5;
}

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

  uint32_t GetMaxAnisotropy() const override { return m_maxAnisotropy; }

  GfxResult CreateDevice(const PPresentParameters& parameters,
                         std::unique_ptr<IGfxDevice>* device) override {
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
    SDL_GL_MakeCurrent(window, context);
    auto created = std::make_unique<CGLDevice>(window, context, parameters);
    std::string error;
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
