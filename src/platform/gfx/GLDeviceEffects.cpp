// Effects: the programs of their passes, built on the device's shader
// frame, and the parameter values they read.
#include "platform/gfx/GLDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The info log length includes the terminating NUL. The buffer is kept at least one byte long and
// trimmed at the first NUL, so an empty log gives an empty string.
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

// On failure, the log goes to error, the shader is deleted and 0 is returned.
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

CGLEffect::CGLEffect(CGLDevice* device, const PEffectDesc& desc, CGfxEffectPool* pool,
                     const std::string& name, std::string* errors)
    : CGfxEffectBase(device, desc, pool), m_deviceLink(device->GetLink()) {
  // Declarations are built once from the parameters and shared by every program of the effect.
  // Each technique gets one entry in m_passes, holding its passes up to the first one that fails.
  m_vertexDeclarations = Declarations(false);
  m_fragmentDeclarations = Declarations(true);
  m_passes.resize(desc.techniques.size());
  for (size_t t = 0; t < desc.techniques.size(); ++t) {
    const PEffectTechniqueDesc& technique = desc.techniques[t];
    bool ok = true;
    for (const PEffectPassDesc& passDesc : technique.passes) {
      Pass pass;
      // A pass that names no shader is kept but left uncompiled, so SelectProgram returns 0 for
      // it. A name that matches no shader leaves that stage at its default.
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
        pass.fixedVertex = CallsFixedVertex(pass.vertex);
        // A keyed pass gets a program per fixed-function key. Its full program is built here only
        // to report errors, then released, and FullProgram rebuilds it on demand.
        pass.keyed = !CallsLightingDirectly(pass.vertex);
        if (!Build(device, pass, nullptr, &pass.full, &error)) {
          ok = false;
          *errors += name + ": technique '" + technique.name + "', pass '" + passDesc.name +
                     "':\n" + error;
          if (!errors->empty() && errors->back() != '\n') {
            *errors += '\n';
          }
          // The remaining passes of this technique are skipped, and the technique is marked
          // invalid.
          break;
        }
        pass.compiled = true;
        if (pass.keyed) {
          device->ReleaseProgram(pass.full.program);
          pass.full.program = 0;
        }
      }
      // Passes are appended in order, so an index in m_passes matches the pass number.
      m_passes[t].push_back(std::move(pass));
    }
    m_valid[t] = ok;
  }
}

CGLEffect::~CGLEffect() {
  // Programs are released only while the device link still points at a device. ReleaseProgram
  // ignores 0.
  if (auto* device = static_cast<CGLDevice*>(m_deviceLink->device)) {
    for (auto& technique : m_passes) {
      for (Pass& pass : technique) {
        device->ReleaseProgram(pass.full.program);
        for (auto& [key, variant] : pass.variants) {
          device->ReleaseProgram(variant.program);
        }
      }
    }
  }
}

// The uniforms list pairs each parameter index with its location and leaves out parameters the
// program does not use (location -1). A failed build returns 0 with an empty list.
GLuint CGLEffect::Build(CGLDevice* device, const Pass& pass, const PGLProgramKey* key,
                        Program* program, std::string* error) const {
  program->program = device->BuildProgram(pass.vertex, pass.fragment, m_vertexDeclarations,
                                          m_fragmentDeclarations, error, key);
  program->uniforms.clear();
  for (size_t p = 0; program->program && p < m_params.size(); ++p) {
    const GLint location = glGetUniformLocation(program->program, m_params[p].name.c_str());
    if (location >= 0) {
      program->uniforms.push_back({p, location});
    }
  }
  return program->program;
}

// Example: a Float3 parameter named dir gives "uniform vec3 dir;\n". Texture parameters are
// declared only for the fragment stage.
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

// Every program of the pass is marked stale, so the next UploadUniforms sends all values. The
// selection is cleared, so the next SelectProgram chooses again.
GfxResult CGLEffect::ApplyPass(uint32_t technique, uint32_t pass) {
  m_current = &m_passes[technique][pass];
  m_current->full.uploadedVersion = ~0u;
  for (auto& [key, variant] : m_current->variants) {
    variant.uploadedVersion = ~0u;
  }
  m_selected = nullptr;
  return kGfxOk;
}

GLuint CGLEffect::SelectProgram(const PGLFixedBlock& block, bool blockChanged) {
  if (!m_current || !m_current->compiled) {
    m_selected = nullptr;
    return 0;
  }
  // The selection is reused until the fixed block changes or a pass is applied.
  if (m_selected && !blockChanged) {
    return m_selected->program;
  }
  if (!m_current->keyed) {
    m_selected = &m_current->full;
    return m_selected->program;
  }
  // The key comes from the fixed-function block and from whether each stage uses the fixed path.
  const PGLProgramKey key =
      FixedProgramKey(block, m_current->fixedVertex, m_current->fragment.fixed);
  auto found = m_current->variants.find(key);
  if (found == m_current->variants.end()) {
    Program variant;
    auto* device = static_cast<CGLDevice*>(m_deviceLink->device);
    std::string error;
    if (device) {
      Build(device, *m_current, &key, &variant, &error);
    }
    // A variant that failed to build is stored with program 0, so it is not rebuilt on each draw.
    found = m_current->variants.emplace(key, std::move(variant)).first;
  }
  // A variant that did not build leaves the full program in use.
  m_selected = found->second.program ? &found->second : &FullProgram(*m_current);
  return m_selected->program;
}

// The full program is rebuilt here if it was released after its first build, as happens for keyed
// passes.
CGLEffect::Program& CGLEffect::FullProgram(Pass& pass) {
  auto* device = static_cast<CGLDevice*>(m_deviceLink->device);
  if (pass.full.program == 0 && device) {
    std::string error;
    Build(device, pass, nullptr, &pass.full, &error);
  }
  return pass.full;
}

void CGLEffect::UploadUniforms() {
  if (!m_selected || m_selected->program == 0) {
    return;
  }
  const uint32_t poolVersion = m_pool ? m_pool->version : 0;
  // Values are resent when either the effect's own values or the pool's values changed since this
  // program's last upload. ApplyPass forces a resend by setting the version to ~0u.
  const bool changed = m_selected->uploadedVersion != m_valueVersion ||
                       m_selected->uploadedPoolVersion != poolVersion;
  m_selected->uploadedVersion = m_valueVersion;
  m_selected->uploadedPoolVersion = poolVersion;
  GLint extraUnit = GLint(kMaxTextureStages);
  for (const Uniform& uniform : m_selected->uniforms) {
    const Parameter& param = m_params[uniform.parameter];
    // A shared parameter reads its value from the pool at that index, and every other parameter
    // uses its own value.
    const PEffectValue& value = param.shared >= 0 ? m_pool->values[param.shared] : param.own;
    const float* v = value.value.data();
    if (param.type == PEffectParamType::Texture || param.type == PEffectParamType::TextureCube) {
      // A staged texture points its sampler at that stage's unit. The texture on that unit is not
      // bound here.
      if (param.stage >= 0) {
        if (changed) {
          glUniform1i(uniform.location, param.stage);
        }
        continue;
      }
      // Textures without a stage take units above the device's stages; other
      // effects use those units too, so their bindings are checked for every
      // draw.
      if (changed) {
        glUniform1i(uniform.location, extraUnit);
      }
      auto* texture = static_cast<CGLTexture*>(value.texture);
      const GLenum target =
          param.type == PEffectParamType::TextureCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      if (auto* device = static_cast<CGLDevice*>(m_deviceLink->device)) {
        CGLStateCache& gl = device->GLState();
        // A texture is bound only if its target matches; otherwise the unit is emptied. Sampler 0
        // leaves the texture's own parameters in effect.
        gl.BindTexture(uint32_t(extraUnit), target,
                       texture && texture->Target() == target ? texture->Name() : 0);
        gl.BindSampler(uint32_t(extraUnit), 0);
      }
      ++extraUnit;
      continue;
    }
    // Plain values are sent only when changed. An Int is stored as a float and converted on
    // upload.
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

GfxResult CGLDevice::CreateEffect(const PEffectDesc& desc, const std::string& name,
                                  IGfxEffectPool* pool, std::unique_ptr<IGfxEffect>* effect,
                                  std::string* errors) {
  std::string messages;
  auto created =
      std::make_unique<CGLEffect>(this, desc, static_cast<CGfxEffectPool*>(pool), name, &messages);
  m_currentProgram = 0;
  // The messages are passed back even on success, holding those of any techniques that failed. The
  // effect is refused only if no technique built.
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

GLuint CGLDevice::BuildProgram(const PGLStageSource& vertex, const PGLStageSource& fragment,
                               const std::string& vertexDeclarations,
                               const std::string& fragmentDeclarations, std::string* error,
                               const PGLProgramKey* key) {
  std::string log;
  // The vertex shader is compiled first, then the fragment shader. If the fragment shader fails,
  // the vertex shader is deleted, and each failure prefixes the log with its stage.
  const GLuint vs =
      CompileShader(GL_VERTEX_SHADER, BuildVertexShader(vertex, vertexDeclarations, key), &log);
  if (!vs) {
    *error = "vertex shader: " + log;
    return 0;
  }
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER,
                                  BuildFragmentShader(fragment, fragmentDeclarations, key), &log);
  if (!fs) {
    glDeleteShader(vs);
    *error = "fragment shader: " + log;
    return 0;
  }
  m_builtSincePresent = true;
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Detached, the shaders are freed now: an attached one keeps its compiled
  // code and source in the driver as long as the program lives.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    *error = "link: " + ProgramLog(program);
    glDeleteProgram(program);
    return 0;
  }
  // Programs that declare these uniform blocks get them tied to fixed binding points. A program
  // that lacks a block skips it.
  for (const auto& [name, binding] :
       {std::pair{"MudFixed", kFixedBlockBinding}, std::pair{"MudLights", kLightBlockBinding}}) {
    const GLuint block = glGetUniformBlockIndex(program, name);
    if (block != GL_INVALID_INDEX) {
      glUniformBlockBinding(program, block, binding);
    }
  }
  // The sampler uniforms mud_StageN are set to unit N, which needs the program in use. The
  // device's current program is restored afterwards.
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
  // If the program being deleted is current, the cache is cleared first, so it never holds a
  // deleted name.
  if (m_currentProgram == program) {
    glUseProgram(0);
    m_currentProgram = 0;
  }
  glDeleteProgram(program);
}
