// The frame recorder: while a record is open, each clear, draw, copy and the
// Present add a step, with what they read from GL (buffer bytes, texture
// levels, states) read back at that moment. It costs one test of a pointer
// per step while no record is open.
#include <algorithm>
#include <cstring>

#include "platform/gfx/GLDevice.h"

// Starts a record: target 0 is always the back buffer, with its size and whether it has depth, and
// the caches of textures and targets seen are emptied; recording runs until RecordPresent closes
// it.
bool CGLDevice::RecordFrame(PGfxFrameRecord* record) {
  *record = PGfxFrameRecord();
  record->targets.push_back({std::max<uint32_t>(1, m_parameters.backBufferWidth),
                             std::max<uint32_t>(1, m_parameters.backBufferHeight),
                             m_backDepth != 0});
  m_recordedTextures.clear();
  m_recordedTargets.clear();
  // From here on each step is written into the caller's record, which must stay alive until
  // RecordPresent clears this pointer.
  m_recording = record;
  return true;
}

// Returns 0 for the back buffer, the index RecordFrame gave it; each render target gets an index
// once per record, keyed by its framebuffer name, and later calls reuse it.
int CGLDevice::RecordedTarget(const CGLTexture* target) {
  if (!target) {
    return 0;
  }
  const auto found = m_recordedTargets.find(target->Framebuffer());
  if (found != m_recordedTargets.end()) {
    return found->second;
  }
  const int index = int(m_recording->targets.size());
  m_recording->targets.push_back({target->GetWidth(0), target->GetHeight(0), false});
  m_recordedTargets.emplace(target->Framebuffer(), index);
  return index;
}

// Returns the record's index for the texture's data, or -1 when there is none; a texture is read
// back only the first time a record meets it, so later writes to it within the frame are not seen.
int CGLDevice::RecordedTexture(uint32_t unit, const CGLTexture* texture) {
  if (!texture) {
    return -1;
  }
  // Cube textures are not recorded; skippedTextures counts each time one is met.
  if (texture->IsCube()) {
    ++m_recording->skippedTextures;
    return -1;
  }
  const auto found = m_recordedTextures.find(texture->Name());
  if (found != m_recordedTextures.end()) {
    return found->second;
  }
  PGfxRecordedTexture recorded;
  // A render target is stored as its target index rather than as pixels.
  if (texture->IsRenderTarget()) {
    recorded.target = RecordedTarget(texture);
  } else {
    // The draw bound it on this unit already.
    m_gl.ActiveTexture(unit);
    // Each level keeps its own bytes: compressed levels in their stored form with the internal
    // format beside them, others as four bytes per pixel, so a 64 by 32 level takes 8192 bytes.
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
      PGfxRecordedLevel data;
      data.width = texture->GetWidth(level);
      data.height = texture->GetHeight(level);
      GLint compressed = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_COMPRESSED, &compressed);
      if (compressed) {
        GLint size = 0;
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_COMPRESSED_IMAGE_SIZE,
                                 &size);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_INTERNAL_FORMAT, &format);
        data.compressedFormat = uint32_t(format);
        // A negative size reported by GL resizes to 0.
        data.bytes.resize(size_t(std::max(size, 0)));
        glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), data.bytes.data());
      } else {
        data.bytes.resize(size_t(data.width) * data.height * 4);
        glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_UNSIGNED_BYTE, data.bytes.data());
      }
      recorded.levels.push_back(std::move(data));
    }
  }
  const int index = int(m_recording->textures.size());
  m_recording->textures.push_back(std::move(recorded));
  m_recordedTextures.emplace(texture->Name(), index);
  return index;
}

// Takes the colour and depth already converted and clamped by Clear.
void CGLDevice::RecordClear(GLbitfield mask, const float color[4], float depth) {
  PGfxRecordedStep step;
  step.kind = PGfxRecordedStep::Clear;
  // The target is the current one, through the same index RecordDraw uses.
  step.target = RecordedTarget(static_cast<const CGLTexture*>(m_target));
  step.clearMask = mask;
  std::copy(color, color + 4, step.clearColor.begin());
  step.clearDepth = depth;
  m_recording->steps.push_back(step);
}

void CGLDevice::RecordStretch(const CGLTexture* target) {
  PGfxRecordedStep step;
  step.kind = PGfxRecordedStep::StretchBackBuffer;
  step.target = RecordedTarget(target);
  m_recording->steps.push_back(step);
}

// Adds the last step and closes the record; Present calls it before the blit, so nothing after it
// is recorded.
void CGLDevice::RecordPresent() {
  PGfxRecordedStep step;
  step.kind = PGfxRecordedStep::Present;
  m_recording->steps.push_back(step);
  m_recording->complete = true;
  m_recording = nullptr;
}

namespace {

// Reads the raster state from GL itself rather than from m_state, so the record shows what GL held
// at the draw.
PGfxRecordedState ReadGLState() {
  PGfxRecordedState state;
  auto integer = [](GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return int32_t(value);
  };
  state.blend = glIsEnabled(GL_BLEND);
  state.blendSource = integer(GL_BLEND_SRC_RGB);
  state.blendDestination = integer(GL_BLEND_DST_RGB);
  state.blendEquation = integer(GL_BLEND_EQUATION_RGB);
  state.depthTest = glIsEnabled(GL_DEPTH_TEST);
  GLboolean write = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
  state.depthWrite = write != GL_FALSE;
  state.depthFunction = integer(GL_DEPTH_FUNC);
  state.cull = glIsEnabled(GL_CULL_FACE);
  state.cullFace = integer(GL_CULL_FACE_MODE);
  state.frontFace = integer(GL_FRONT_FACE);
  GLint polygon[2] = {GL_FILL, GL_FILL};
  // GL_POLYGON_MODE returns two values; only the first is kept.
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  state.polygonMode = polygon[0];
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) {
    state.colorMask[size_t(i)] = mask[i] != GL_FALSE;
  }
  state.scissor = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox.data());
  glGetIntegerv(GL_VIEWPORT, state.viewport.data());
  return state;
}

// The sampler bound on the active unit.
PGfxRecordedSampler ReadSampler() {
  GLint sampler = 0;
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  PGfxRecordedSampler recorded;
  // With no sampler object bound, the recorded sampler keeps its default values.
  if (sampler == 0) {
    return recorded;
  }
  const auto name = GLuint(sampler);
  glGetSamplerParameteriv(name, GL_TEXTURE_MIN_FILTER, &recorded.minFilter);
  glGetSamplerParameteriv(name, GL_TEXTURE_MAG_FILTER, &recorded.magFilter);
  glGetSamplerParameteriv(name, GL_TEXTURE_WRAP_S, &recorded.wrapS);
  glGetSamplerParameteriv(name, GL_TEXTURE_WRAP_T, &recorded.wrapT);
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
    glGetSamplerParameterfv(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, &recorded.anisotropy);
  }
  return recorded;
}

// Reads size bytes at offset through GL_COPY_READ_BUFFER, leaving the other buffer bindings alone,
// and unbinds it afterwards.
std::vector<uint8_t> ReadBuffer(GLuint buffer, uintptr_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
  glBindBuffer(GL_COPY_READ_BUFFER, buffer);
  glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(size), bytes.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return bytes;
}

// The lighting and fog of the block, as a draw's stages use them.
PGfxRecordedShading ReadShading(const PGLFixedBlock& b, const PGLLightBlock& lights,
                                bool fixedVertex, bool fixedFragment) {
  // Lighting is recorded only when the vertex stage is fixed, the vertices are not pretransformed
  // and lighting is on; fog only for vertices that are not pretransformed.
  PGfxRecordedShading shading;
  const auto four = [](const float* from) {
    return std::array<float, 4>{from[0], from[1], from[2], from[3]};
  };
  std::copy(std::begin(b.worldView), std::end(b.worldView), shading.worldView.begin());
  std::copy(std::begin(b.normalMatrix), std::end(b.normalMatrix), shading.normalMatrix.begin());
  const bool pretransformed = b.vertexFormat[0] != 0;
  shading.lit = fixedVertex && !pretransformed && b.switches[0] != 0;
  shading.addSpecular = fixedFragment && b.switches[1] != 0;
  if (shading.lit) {
    shading.specular = b.switches[1] != 0;
    shading.localViewer = b.misc[1] != 0;
    shading.normalize = b.switches[3] != 0;
    std::copy(std::begin(b.sources), std::end(b.sources), shading.sources.begin());
    shading.material = {four(b.materialDiffuse), four(b.materialAmbient), four(b.materialSpecular),
                        four(b.materialEmissive), four(b.materialPower)};
    shading.globalAmbient = four(b.globalAmbient);
    // In the order the lights are added: the directional ones lead the block.
    const int directional = b.misc[0] - b.lightKinds[0] - b.lightKinds[1];
    // Lights are read rotated by the directional count: with 2 directional, 1 point and 1 spot,
    // directional is 2 and n = 0..3 read indices 2, 3, 0, 1, so the point and spot lights come
    // before the directional ones.
    for (int n = 0; n < b.misc[0]; ++n) {
      const PGLLight& light = lights.lights[(n + directional) % b.misc[0]];
      shading.lights.push_back({four(light.diffuse), four(light.specular), four(light.ambient),
                                four(light.position), four(light.direction),
                                four(light.attenuation), four(light.spot)});
    }
  }
  if (!pretransformed) {
    shading.fogMode = int32_t(b.fogParams[3]);
    shading.rangeFog = fixedVertex && b.switches[2] != 0;
    shading.fogColor = four(b.fogColor);
    // The fog mode is already in fogMode, so the fourth slot is 0.
    shading.fogParams = {b.fogParams[0], b.fogParams[1], b.fogParams[2], 0};
  }
  return shading;
}

}  // namespace

// Adds a draw step with the GL state, shading, used textures, samplers and the vertex and index
// bytes the draw reads, all taken at the moment of the draw.
void CGLDevice::RecordDraw(GLenum mode, GLuint vertexBuffer, const void* userVertices,
                           uintptr_t vertexOffset, uint32_t stride, int64_t first, GLsizei count,
                           GLuint indexBuffer, uint32_t startIndex, bool streamed) {
  PGfxRecordedDraw draw;
  draw.target = RecordedTarget(static_cast<const CGLTexture*>(m_target));
  draw.state = ReadGLState();
  // Alpha function and reference are only filled in when the alpha test is on.
  if (m_block.alphaTest[0] != 0) {
    draw.state.alphaFunction = m_block.alphaTest[1];
    draw.state.alphaReference = m_block.alphaTest[2];
  }
  draw.mode = mode;
  draw.fvf = m_state.fvf;
  draw.stride = stride;
  draw.streamed = streamed;
  draw.pretransformed = m_block.vertexFormat[0] != 0;
  std::copy(std::begin(m_block.worldViewProjection), std::end(m_block.worldViewProjection),
            draw.matrix.begin());
  std::copy(std::begin(m_block.target), std::end(m_block.target), draw.targetSize.begin());
  // The built-in stages sample a texture that an argument of a stage that is
  // on names; an effect's own pixel code samples whatever the pass set.
  const auto* effect = static_cast<const CGLEffect*>(m_activeEffect);
  const bool ownPixelCode = effect && !effect->FixedFragment();
  draw.shading = ReadShading(m_block, m_lights, !effect || effect->FixedVertex(), !ownPixelCode);
  // stageOn turns off at the first unit whose colour op is 1 and stays off for every later unit,
  // so those units record no texture from the built-in stages.
  bool stageOn = true;
  for (uint32_t unit = 0; unit < kRecordedTextureUnits; ++unit) {
    const int* color = m_block.stageColor[unit];
    const int* alpha = m_block.stageAlpha[unit];
    stageOn = stageOn && color[0] != 1;
    auto names = [](const int* stage) {
      return (stage[1] & 15) == 2 || (stage[2] & 15) == 2 || stage[0] == 13;
    };
    // Bit 1 means the colour part reads the texture and bit 2 the alpha part; an effect's own
    // pixel code counts as both.
    const auto channels =
        uint8_t(ownPixelCode ? 3
                             : (stageOn && names(color) ? 1 : 0) |
                                   (stageOn && alpha[0] != 1 && names(alpha) ? 2 : 0));
    auto* texture = static_cast<const CGLTexture*>(m_state.textures[unit]);
    if (texture && channels) {
      draw.textureChannels[unit] = channels;
      draw.textures[unit] = RecordedTexture(unit, texture);
      // ReadSampler reads the active unit, so this unit is made active first.
      m_gl.ActiveTexture(unit);
      draw.samplers[unit] = ReadSampler();
    }
  }
  uint32_t firstVertex = 0;
  uint32_t vertexCount = uint32_t(count);
  // Indices are read as 16-bit values, two bytes each, and rebased so the copied vertices start at
  // the lowest index: indices {10, 12, 11} give firstVertex 10, vertexCount 3 and {0, 2, 1}.
  if (indexBuffer) {
    const std::vector<uint8_t> bytes =
        ReadBuffer(indexBuffer, uintptr_t(startIndex) * 2, size_t(count) * 2);
    draw.indices.resize(size_t(count));
    std::memcpy(draw.indices.data(), bytes.data(), bytes.size());
    const auto [low, high] = std::minmax_element(draw.indices.begin(), draw.indices.end());
    // With a count of 0 both stay 0 and no vertices are copied.
    firstVertex = count > 0 ? *low : 0;
    vertexCount = count > 0 ? uint32_t(*high - *low + 1) : 0;
    for (uint16_t& index : draw.indices) {
      index = uint16_t(index - firstVertex);
    }
  }
  // The byte start adds the first vertex and the rebase: vertexOffset 0, first 4, firstVertex 10
  // and stride 32 start at (4 + 10) * 32 = 448.
  const uintptr_t from = vertexOffset + uintptr_t(first + firstVertex) * draw.stride;
  const size_t size = size_t(vertexCount) * draw.stride;
  // User vertices are copied straight from memory; otherwise the bytes are read back from the GL
  // buffer.
  if (userVertices) {
    const auto* bytes = static_cast<const uint8_t*>(userVertices) + from;
    draw.vertices.assign(bytes, bytes + size);
  } else {
    draw.vertices = ReadBuffer(vertexBuffer, from, size);
  }
  PGfxRecordedStep step;
  step.kind = PGfxRecordedStep::Draw;
  step.target = draw.target;
  // step.draw holds the draw's index, taken before the push makes it valid.
  step.draw = m_recording->draws.size();
  m_recording->draws.push_back(std::move(draw));
  m_recording->steps.push_back(step);
}
