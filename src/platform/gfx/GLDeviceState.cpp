// The device's state and samplers: the fixed-function block the built-in
// program reads, the raster state, and the texture units with their samplers.
#include "platform/gfx/GLDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Maps a blend factor state to its GL factor; a value no case lists falls back to GL_ONE, so every
// return is a valid GL blend factor.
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

// Only subtract, reverse subtract, min and max are looked for; every other value, the add
// operation included, gives GL_FUNC_ADD.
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

// Any value outside the listed comparisons, the always case included, gives GL_ALWAYS.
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

// Mirror-once has no GL mode of its own here and shares GL_CLAMP_TO_EDGE with clamp; wrap and any
// unknown value give GL_REPEAT.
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

void CopyColor(const PColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Copies the sixteen floats in the order PMatrix stores them, row after row of m.m, with no
// transposition, so the block receives each matrix laid out as the caller built it.
void CopyMatrix(const PMatrix& m, float out[16]) {
  std::memcpy(out, &m.m[0][0], sizeof(float) * 16);
}

}  // namespace

// Unpacks a colour packed as alpha in the top byte, then red, green and blue, into red, green,
// blue, alpha floats in 0..1; for example 0x80FF0000 gives {1, 0, 0, 128/255 ≈ 0.502}.
void ColorToFloats(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// Rebuilds the fixed-function block and the light list from m_state, then sends each to the
// uniform ring only if its bytes differ from the copy kept at its last upload, so a run of draws
// with unchanged state costs two comparisons and no GL work.
void CGLDevice::UploadFixedBlock() {
  FillTransforms();
  FillMaterialAndFog();
  FillSwitches();
  const int count = FillLights();
  // Only the lights in use are read: the rest is neither compared nor sent.
  const size_t lightBytes = size_t(count) * sizeof(PGLLight);
  // After RestartFixedRing the kept count is -1, which no count from FillLights can equal, so the
  // lights are sent even if their bytes match.
  bool lights =
      count != m_uploadedLightCount || std::memcmp(&m_lights, &m_uploadedLights, lightBytes) != 0;
  const bool block =
      !m_blockUploaded || std::memcmp(&m_block, &m_uploadedBlock, sizeof(PGLFixedBlock)) != 0;
  if (!lights && !block) {
    return;
  }
  // SendToRing and glBufferData both act on whatever is bound to GL_UNIFORM_BUFFER, so the ring
  // buffer has to be bound there first.
  m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_fixedBuffer);
  // Each binding covers its whole block, as the programs declare it.
  const size_t lightRoom =
      (sizeof(PGLLightBlock) + m_uniformAlignment - 1) / m_uniformAlignment * m_uniformAlignment;
  // The light block is reserved at its full size rounded up to m_uniformAlignment, because its
  // binding covers the whole block even when fewer lights are written; with a 1000-byte block and
  // an alignment of 256, (1000 + 255) / 256 * 256 reserves 1024 bytes.
  const size_t room = (lights ? lightRoom : 0) + (block ? sizeof(PGLFixedBlock) : 0);
  if (m_fixedOffset + room > kFixedRingBytes) {
    // A fresh store costs the driver an allocation it clears, so one serves
    // many blocks. The lights bound in the old one go into the new one too.
    glBufferData(GL_UNIFORM_BUFFER, kFixedRingBytes, nullptr, GL_DYNAMIC_DRAW);
    // glBufferData above replaced the whole store, so writing starts again at its beginning.
    m_fixedOffset = 0;
    lights = true;
  }
  if (lights) {
    // The kept copy is what the next call compares against; only the used lights are copied,
    // matching the bytes that memcmp reads.
    std::memcpy(&m_uploadedLights, &m_lights, lightBytes);
    m_uploadedLightCount = count;
    // Writes only the used lights but binds the full block size, the range the room check
    // reserved.
    SendToRing(kLightBlockBinding, &m_lights, lightBytes, sizeof(PGLLightBlock));
  }
  if (block) {
    m_uploadedBlock = m_block;
    m_blockUploaded = true;
    SendToRing(kFixedBlockBinding, &m_block, sizeof(PGLFixedBlock), sizeof(PGLFixedBlock));
  }
}

// Rewinds the ring and forgets both kept copies; -1 is a light count no call can produce, and
// m_blockUploaded false fails the block test, so the next UploadFixedBlock sends both.
void CGLDevice::RestartFixedRing() {
  m_fixedOffset = 0;
  // What the bindings hold will be written over: the next draw sends both.
  m_blockUploaded = false;
  m_uploadedLightCount = -1;
}

// Derives every transform the built-in program reads from the world, view and projection matrices;
// the products multiply world, then view, then projection, in that order.
void CGLDevice::FillTransforms() {
  const PGfxState& s = m_state;
  PGLFixedBlock& b = m_block;
  const PMatrix worldView = s.world * s.view;
  CopyMatrix(s.world, b.world);
  CopyMatrix(s.view, b.view);
  CopyMatrix(s.projection, b.projection);
  CopyMatrix(worldView, b.worldView);
  CopyMatrix(worldView * s.projection, b.worldViewProjection);
  PMatrix inverse;
  // A world-view with no inverse leaves the normal matrix as a default-constructed PMatrix instead
  // of undefined values; the transpose of the inverse keeps normals perpendicular to surfaces
  // under non-uniform scale.
  if (!MatrixInverse(worldView, &inverse)) {
    inverse = PMatrix();
  }
  CopyMatrix(MatrixTranspose(inverse), b.normalMatrix);
}

// Copies the material, ambient, fog and texture-factor values into the block, along with the
// current target's size.
void CGLDevice::FillMaterialAndFog() {
  const PGfxState& s = m_state;
  auto rs = [&](PRenderState state) { return s.renderStates[uint32_t(state)]; };
  PGLFixedBlock& b = m_block;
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
  // The table fog mode wins; the vertex fog mode is only looked at when the table mode is
  // FOG_NONE.
  if (fogMode == FOG_NONE) {
    fogMode = rs(PRenderState::FogVertexMode);
  }
  // The slot holds 0 when fog is off and otherwise the mode capped at 3, so it stays within 0..3
  // whatever the state holds.
  b.fogParams[3] = rs(PRenderState::FogEnable) ? float(std::min<uint32_t>(fogMode, 3)) : 0.0f;
  ColorToFloats(rs(PRenderState::TextureFactor), b.textureFactor);
  // BindTarget keeps both back-buffer sizes at least 1 and CreateRenderTarget rejects zero sizes,
  // so these reciprocals do not divide by zero; an 800 by 600 target gives {0.00125, 0.001667,
  // 800, 600}.
  b.target[0] = 1.0f / float(m_targetWidth);
  b.target[1] = 1.0f / float(m_targetHeight);
  b.target[2] = float(m_targetWidth);
  b.target[3] = float(m_targetHeight);
}

// Turns render states, the vertex format and the texture stage states into the integer switches
// the built-in program branches on.
void CGLDevice::FillSwitches() {
  const PGfxState& s = m_state;
  auto rs = [&](PRenderState state) { return s.renderStates[uint32_t(state)]; };
  PGLFixedBlock& b = m_block;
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
  // Only stages 0 and 1 pass a coordinate index, masked to its low three bits, so each is in 0..7.
  b.misc[2] = int(s.stageStates[0][uint32_t(PTextureStageState::TexCoordIndex)] & 7);
  b.misc[3] = int(s.stageStates[1][uint32_t(PTextureStageState::TexCoordIndex)] & 7);
  for (int stage = 0; stage < kFixedStageCount; ++stage) {
    const auto& st = s.stageStates[stage];
    b.stageColor[stage][0] = int(st[uint32_t(PTextureStageState::ColorOp)]);
    b.stageColor[stage][1] = int(st[uint32_t(PTextureStageState::ColorArg1)]);
    b.stageColor[stage][2] = int(st[uint32_t(PTextureStageState::ColorArg2)]);
    // The fourth slot is 1 only for a bound texture that is not a cube, the kind BindTextures puts
    // on the unit's 2D target.
    b.stageColor[stage][3] = s.textures[stage] && !s.textures[stage]->IsCube() ? 1 : 0;
    b.stageAlpha[stage][0] = int(st[uint32_t(PTextureStageState::AlphaOp)]);
    b.stageAlpha[stage][1] = int(st[uint32_t(PTextureStageState::AlphaArg1)]);
    b.stageAlpha[stage][2] = int(st[uint32_t(PTextureStageState::AlphaArg2)]);
    b.stageAlpha[stage][3] = 0;
  }
  b.alphaTest[0] = rs(PRenderState::AlphaTestEnable) ? 1 : 0;
  b.alphaTest[1] = int(rs(PRenderState::AlphaFunc));
  // Masked to 0..255, the range of the alpha reference.
  b.alphaTest[2] = int(rs(PRenderState::AlphaRef) & 0xFF);
}

// Returns the number of enabled lights written to m_lights and sets the block's light counts; it
// must run before UploadFixedBlock compares m_lights.
int CGLDevice::FillLights() {
  const PGfxState& s = m_state;
  PGLFixedBlock& b = m_block;
  // Enabled lights in view space, grouped by kind so that the shader runs a
  // loop per kind with no branch on the kind, directional ones first.
  auto kind = [](const PLight& light) {
    return light.type == LIGHT_SPOT ? 1 : light.type == LIGHT_DIRECTIONAL ? 2 : 0;
  };
  int count = 0;
  int kinds[3] = {};
  // Pass 2 takes directional lights, pass 0 every type that is neither spot nor directional, pass
  // 1 spot lights, so each kind lands contiguous in that order; with lights 0 spot, 1 directional
  // and 2 point enabled, the block gets 1, 2, 0.
  for (const int pass : {2, 0, 1}) {
    for (uint32_t i = 0; i < kMaxLights; ++i) {
      if (!s.lightEnabled[i] || kind(s.lights[i]) != pass) {
        continue;
      }
      ++kinds[pass];
      const PLight& light = s.lights[i];
      PGLLight& out = m_lights.lights[count++];
      CopyColor(light.diffuse, out.diffuse);
      CopyColor(light.specular, out.specular);
      CopyColor(light.ambient, out.ambient);
      // Position moves into view space as a point and direction as a normal, so the view's
      // translation only affects the position.
      const PVector3 position = Vec3TransformCoord(light.position, s.view);
      const PVector3 direction = Vec3TransformNormal(light.direction, s.view);
      out.position[0] = position.x;
      out.position[1] = position.y;
      out.position[2] = position.z;
      // The w slots carry extra values: the type in position, the range in direction and the
      // falloff in attenuation.
      out.position[3] = float(light.type);
      out.direction[0] = direction.x;
      out.direction[1] = direction.y;
      out.direction[2] = direction.z;
      out.direction[3] = light.range;
      out.attenuation[0] = light.attenuation0;
      out.attenuation[1] = light.attenuation1;
      out.attenuation[2] = light.attenuation2;
      out.attenuation[3] = light.falloff;
      // Stores cosines of half the theta and phi angles, so the shader can compare against a
      // cosine rather than an angle; a theta of π/2 gives cos(π/4) ≈ 0.707.
      out.spot[0] = std::cos(light.theta * 0.5f);
      out.spot[1] = std::cos(light.phi * 0.5f);
    }
  }
  // Only the non-directional and spot counts go in; the directional count is misc[0] minus both,
  // as ReadShading computes it.
  b.lightKinds[0] = kinds[0];
  b.lightKinds[1] = kinds[1];
  // Both values only grow: a kind seen once stays set in m_lightKindsSeen (bit 1 other kinds, bit
  // 2 spot) and m_mostDirectional keeps the largest directional count, so these slots change only
  // when a new high is reached.
  m_lightKindsSeen |= (kinds[0] > 0 ? 1 : 0) | (kinds[1] > 0 ? 2 : 0);
  m_mostDirectional = std::max(m_mostDirectional, kinds[2]);
  b.lightKinds[2] = m_lightKindsSeen;
  b.lightKinds[3] = m_mostDirectional;
  b.misc[0] = count;
  return count;
}

// Writes bytes at the ring offset, binds bound bytes from there to the binding point, then
// advances the offset by bytes rounded up to m_uniformAlignment; with an alignment of 256, writing
// 300 bytes moves the offset by 512, which keeps every later range start aligned as
// glBindBufferRange requires.
void CGLDevice::SendToRing(GLuint binding, const void* data, size_t bytes, size_t bound) {
  glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(m_fixedOffset), GLsizeiptr(bytes), data);
  glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_fixedBuffer, GLintptr(m_fixedOffset),
                    GLsizeiptr(bound));
  m_fixedOffset += (bytes + m_uniformAlignment - 1) / m_uniformAlignment * m_uniformAlignment;
}

// Pushes the depth, blend, cull, colour-write and fill render states to GL through m_gl.
void CGLDevice::ApplyRasterState() {
  auto rs = [&](PRenderState state) { return m_state.renderStates[uint32_t(state)]; };
  m_gl.Enable(GL_DEPTH_TEST, rs(PRenderState::ZEnable) != 0);
  m_gl.DepthFunc(GLCompare(rs(PRenderState::ZFunc)));
  m_gl.DepthMask(rs(PRenderState::ZWriteEnable) != 0);
  m_gl.Enable(GL_BLEND, rs(PRenderState::AlphaBlendEnable) != 0);
  m_gl.BlendFunc(GLBlend(rs(PRenderState::SrcBlend)), GLBlend(rs(PRenderState::DestBlend)));
  m_gl.BlendEquation(GLBlendOp(rs(PRenderState::BlendOp)));
  // Front faces are clockwise on screen, which is OpenGL's counter-clockwise
  // here because both keep row 0 at the top.
  m_gl.FrontFace(GL_CCW);
  // CULL_CW removes faces that are clockwise on screen, which are GL front faces under GL_CCW;
  // CULL_CCW removes back faces; any other value turns culling off.
  switch (rs(PRenderState::CullMode)) {
    case CULL_CW:
      m_gl.Enable(GL_CULL_FACE, true);
      m_gl.CullFace(GL_FRONT);
      break;
    case CULL_CCW:
      m_gl.Enable(GL_CULL_FACE, true);
      m_gl.CullFace(GL_BACK);
      break;
    default:
      m_gl.Enable(GL_CULL_FACE, false);
      break;
  }
  // ColorWriteEnable goes in as a four-bit mask; Clear and Present pass 15 to open all channels.
  m_gl.ColorMask(rs(PRenderState::ColorWriteEnable));
  const uint32_t fill = rs(PRenderState::FillMode);
  // Anything other than point or wireframe fills.
  m_gl.PolygonMode(fill == FILL_POINT ? GL_POINT : fill == FILL_WIREFRAME ? GL_LINE : GL_FILL);
}

// Returns a GL sampler matching the sampler states, made once per distinct key and cached in
// m_samplers for every later call.
GLuint CGLDevice::Sampler(const std::array<uint32_t, kSamplerStateCount>& states, bool oneLevel) {
  auto state = [&](PSamplerState s) { return states[uint32_t(s)]; };
  const uint32_t mag = state(PSamplerState::MagFilter);
  const uint32_t min = state(PSamplerState::MinFilter);
  const uint32_t mip = state(PSamplerState::MipFilter);
  // Any minification filter other than point or none counts as linear.
  const bool minLinear = min != TEXF_POINT && min != TEXF_NONE;
  GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  // A texture of one level (a render target, the white one) samples level 0
  // whatever the mip filter says; without one the rasteriser skips the
  // level-of-detail work.
  if (!oneLevel && mip == TEXF_POINT) {
    // With min and mip filters linear, a multi-level texture gets GL_LINEAR_MIPMAP_LINEAR and a
    // one-level texture plain GL_LINEAR.
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (!oneLevel && mip != TEXF_NONE) {
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  // Anisotropy applies when either filter asks for it and is clamped to 1..m_maxAnisotropy, which
  // std::clamp needs to be at least 1; a request of 16 on a device reporting 8 gives 8.
  const bool aniso = min == TEXF_ANISOTROPIC || mag == TEXF_ANISOTROPIC;
  const uint32_t anisotropy =
      aniso ? std::clamp<uint32_t>(state(PSamplerState::MaxAnisotropy), 1, m_maxAnisotropy) : 1;
  // The key holds GL values rather than raw states, so states that map alike, such as clamp and
  // mirror-once, share one sampler object.
  const std::array<uint32_t, 9> key = {GLAddress(state(PSamplerState::AddressU)),
                                       GLAddress(state(PSamplerState::AddressV)),
                                       GLAddress(state(PSamplerState::AddressW)),
                                       state(PSamplerState::BorderColor),
                                       uint32_t(mag == TEXF_POINT ? GL_NEAREST : GL_LINEAR),
                                       minFilter,
                                       anisotropy,
                                       state(PSamplerState::MaxMipLevel),
                                       state(PSamplerState::MipMapLodBias)};
  // try_emplace inserts a placeholder 0 only when the key is new; made tells the two cases apart,
  // and the placeholder is overwritten below.
  auto [found, made] = m_samplers.try_emplace(key, 0);
  if (!made) {
    return found->second;
  }
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  found->second = sampler;
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(key[0]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(key[1]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(key[2]));
  float border[4];
  ColorToFloats(key[3], border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(key[4]));
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(key[5]));
  // The anisotropy parameter is only set when the device reported more than 1.
  if (m_maxAnisotropy > 1) {
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisotropy));
  }
  // MaxMipLevel becomes GL's minimum level of detail, so levels with a smaller index are not
  // sampled.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(key[7]));
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, StateToFloat(key[8]));
  return sampler;
}

// Walks every unit up to kMaxTextureStages, giving each both a 2D and a cube texture and a
// sampler.
void CGLDevice::BindTextures() {
  for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
    auto* texture = static_cast<CGLTexture*>(m_state.textures[unit]);
    const bool cube = texture && texture->IsCube();
    // The target the stage's texture does not use, and both targets when no texture is set, get a
    // white texture, so each unit has something bound on both.
    m_gl.BindTexture(unit, GL_TEXTURE_2D, texture && !cube ? texture->Name() : m_white2D);
    m_gl.BindTexture(unit, GL_TEXTURE_CUBE_MAP, cube ? texture->Name() : m_whiteCube);
    // An empty unit counts as one level, since the white textures stand in for it.
    const bool oneLevel = !texture || texture->GetLevelCount() <= 1;
    m_gl.BindSampler(unit, Sampler(m_state.samplerStates[unit], oneLevel));
  }
}
