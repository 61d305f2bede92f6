/*
 * Remembers the GL state last set so that each setter calls GL only when the requested value
 * differs from the recorded one; Change does the compare-and-store for single values. Reset writes
 * kUnknown everywhere, so the next call with any other value reaches GL. Vertex array objects are
 * kept in a map keyed by buffer, format, stride and offset. The bound array's record also holds
 * its element-buffer binding, and the attributes it reads, whose constant values become unknown
 * once it is bound. ForgetTexture and ForgetBuffer drop names that GL unbinds on deletion.
 */
#include "platform/gfx/GLStateCache.h"

#include <algorithm>

namespace {

// Sets `known` to `value`; whether it differed.
bool Change(uint32_t& known, uint32_t value) {
  if (known == value) {
    return false;
  }
  known = value;
  return true;
}

}  // namespace

void CGLStateCache::Reset() {
  // Enable stores 1 or 0, so a kUnknown slot differs from either and the next Enable always
  // reaches GL.
  m_enabled.fill(kUnknown);
  m_depthFunc = m_depthMask = m_blendSource = m_blendDestination = m_blendEquation = kUnknown;
  m_frontFace = m_cullFace = m_colorMask = m_polygonMode = m_activeUnit = kUnknown;
  m_texture2D.fill(kUnknown);
  m_textureCube.fill(kUnknown);
  m_sampler.fill(kUnknown);
  m_buffer.fill(kUnknown);
  // The GL context must be current here, since this issues glDeleteVertexArrays. It also clears
  // m_boundArray, so element-buffer binds go to the untracked path until an array is bound again.
  DeleteVertexArrays();
  m_constants.fill(Constant{});
}

void CGLStateCache::DeleteVertexArrays() {
  for (const auto& [key, array] : m_arrays) {
    glDeleteVertexArrays(1, &array.name);
  }
  m_arrays.clear();
  // m_boundArray points into the map's nodes, so it must be cleared along with them.
  m_boundArray = nullptr;
}

size_t CGLStateCache::ArrayKeyHash::operator()(const ArrayKey& key) const {
  // Each field is mixed in by multiplying the running value and adding the field. The final
  // xor-shift folds high bits into the low bits that bucket selection tends to use.
  uint64_t h = key.buffer;
  h = h * 0x9E3779B97F4A7C15ull + key.format;
  h = h * 0x9E3779B97F4A7C15ull + key.stride;
  h = h * 0x9E3779B97F4A7C15ull + key.offset;
  return size_t(h ^ (h >> 29));
}

void CGLStateCache::Enable(GLenum capability, bool on) {
  // kCapabilityCount marks a capability with no slot. Such capabilities bypass the cache and reach
  // GL on every call.
  Capability index = kCapabilityCount;
  switch (capability) {
    case GL_DEPTH_TEST:
      index = kDepthTest;
      break;
    case GL_BLEND:
      index = kBlend;
      break;
    case GL_CULL_FACE:
      index = kCullFace;
      break;
    case GL_SCISSOR_TEST:
      index = kScissorTest;
      break;
    default:
      break;
  }
  // Short-circuit: untracked capabilities never touch m_enabled.
  if (index == kCapabilityCount || Change(m_enabled[index], on ? 1 : 0)) {
    if (on) {
      glEnable(capability);
    } else {
      glDisable(capability);
    }
  }
}

void CGLStateCache::DepthFunc(GLenum function) {
  if (Change(m_depthFunc, function)) {
    glDepthFunc(function);
  }
}

void CGLStateCache::DepthMask(bool write) {
  if (Change(m_depthMask, write ? 1 : 0)) {
    glDepthMask(write ? GL_TRUE : GL_FALSE);
  }
}

void CGLStateCache::BlendFunc(GLenum source, GLenum destination) {
  // Both factors are compared together because glBlendFunc sets them as a pair. Changing only the
  // destination still resends both.
  const bool changed = m_blendSource != source || m_blendDestination != destination;
  m_blendSource = source;
  m_blendDestination = destination;
  if (changed) {
    glBlendFunc(source, destination);
  }
}

void CGLStateCache::BlendEquation(GLenum equation) {
  if (Change(m_blendEquation, equation)) {
    glBlendEquation(equation);
  }
}

void CGLStateCache::FrontFace(GLenum face) {
  if (Change(m_frontFace, face)) {
    glFrontFace(face);
  }
}

void CGLStateCache::CullFace(GLenum face) {
  if (Change(m_cullFace, face)) {
    glCullFace(face);
  }
}

void CGLStateCache::ColorMask(uint32_t channels) {
  // Only bits 0 to 3 are stored, so 0x1F and 0xF count as the same mask. For example, 0b0101
  // writes red and blue only.
  if (Change(m_colorMask, channels & 15)) {
    glColorMask(channels & 1, (channels >> 1) & 1, (channels >> 2) & 1, (channels >> 3) & 1);
  }
}

void CGLStateCache::PolygonMode(GLenum mode) {
  if (Change(m_polygonMode, mode)) {
    // One mode is applied to both faces.
    glPolygonMode(GL_FRONT_AND_BACK, mode);
  }
}

void CGLStateCache::ActiveTexture(uint32_t unit) {
  if (Change(m_activeUnit, unit)) {
    glActiveTexture(GL_TEXTURE0 + unit);
  }
}

void CGLStateCache::BindTexture(uint32_t unit, GLenum target, GLuint name) {
  // Units from kUnits up have no tracking slot, so they always switch the active unit and bind.
  if (unit >= kUnits) {
    ActiveTexture(unit);
    glBindTexture(target, name);
    return;
  }
  // Cube-map bindings have their own slot, and every other target shares the 2-D slot of that
  // unit.
  uint32_t& known = target == GL_TEXTURE_CUBE_MAP ? m_textureCube[unit] : m_texture2D[unit];
  if (Change(known, name)) {
    ActiveTexture(unit);
    glBindTexture(target, name);
  }
}

void CGLStateCache::BindSampler(uint32_t unit, GLuint sampler) {
  // glBindSampler names the unit directly, so the active unit is left alone.
  if (unit >= kUnits || Change(m_sampler[unit], sampler)) {
    glBindSampler(unit, sampler);
  }
}

void CGLStateCache::BindBuffer(GLenum target, GLuint name) {
  // The element-array binding belongs to the vertex array object, so it is tracked in the bound
  // array's record. With no array bound, the switch below finds no slot for it and it goes
  // straight to GL.
  if (target == GL_ELEMENT_ARRAY_BUFFER && m_boundArray) {
    if (Change(m_boundArray->elements, name)) {
      glBindBuffer(target, name);
    }
    return;
  }
  BufferTarget index = kBufferTargetCount;
  switch (target) {
    case GL_ARRAY_BUFFER:
      index = kArray;
      break;
    case GL_UNIFORM_BUFFER:
      index = kUniform;
      break;
    case GL_COPY_WRITE_BUFFER:
      index = kCopyWrite;
      break;
    default:
      break;
  }
  if (index == kBufferTargetCount || Change(m_buffer[index], name)) {
    glBindBuffer(target, name);
  }
}

bool CGLStateCache::BindVertexArray(GLuint buffer, uint32_t format, uint32_t stride,
                                    uintptr_t offset) {
  const ArrayKey key{buffer, format, stride, offset};
  // The key alone is not enough: m_boundKey may be stale after DeleteVertexArrays or ForgetBuffer
  // nulls m_boundArray.
  if (m_boundArray && m_boundKey == key) {
    return false;
  }
  // At the cap, a new key discards every array rather than one. A key already present is reused
  // even at the cap.
  if (m_arrays.size() >= kMaxVertexArrays && !m_arrays.contains(key)) {
    DeleteVertexArrays();
  }
  // A new entry starts with name 0, no attributes enabled and elements kUnknown.
  auto [found, made] = m_arrays.try_emplace(key);
  VertexArray& array = found->second;
  if (made) {
    glGenVertexArrays(1, &array.name);
  }
  glBindVertexArray(array.name);
  // Map nodes keep their address across later inserts. Only erase or clear, handled in
  // DeleteVertexArrays and ForgetBuffer, invalidates this pointer.
  m_boundArray = &array;
  m_boundKey = key;
  // A draw leaves the value of an attribute it read from an array undefined.
  for (uint32_t i = 0; i < kAttributes; ++i) {
    // For example, enabled 0b101 forgets the constants of attributes 0 and 2.
    if (array.enabled & (1u << i)) {
      m_constants[i].known = false;
    }
  }
  return made;
}

void CGLStateCache::AttributePointer(GLuint index, GLuint buffer, GLint size, GLenum type,
                                     GLboolean normalised, GLsizei stride, uintptr_t offset) {
  // Calls are ignored without a bound array, since the pointer would be recorded in whichever
  // array GL has bound.
  if (index >= kAttributes || !m_boundArray) {
    return;
  }
  // The bit is recorded so that every later bind of this array forgets this attribute's constant.
  m_boundArray->enabled |= 1u << index;
  m_constants[index].known = false;
  glEnableVertexAttribArray(index);
  // glVertexAttribPointer takes the buffer currently bound to GL_ARRAY_BUFFER, so this bind must
  // come first.
  BindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(index, size, type, normalised, stride,
                        reinterpret_cast<const void*>(offset));
}

void CGLStateCache::AttributeConstant(GLuint index, float x, float y, float z, float w) {
  if (index >= kAttributes) {
    return;
  }
  Constant& known = m_constants[index];
  const std::array<float, 4> value{x, y, z, w};
  // An unknown constant is always sent, even when the stored value happens to match.
  if (known.known && known.value == value) {
    return;
  }
  known.known = true;
  known.value = value;
  glVertexAttrib4f(index, x, y, z, w);
}

void CGLStateCache::ForgetTexture(GLuint name) {
  // Clearing the name means a new texture that reuses it is bound for real.
  std::replace(m_texture2D.begin(), m_texture2D.end(), uint32_t(name), kUnknown);
  std::replace(m_textureCube.begin(), m_textureCube.end(), uint32_t(name), kUnknown);
}

void CGLStateCache::ForgetBuffer(GLuint name) {
  std::replace(m_buffer.begin(), m_buffer.end(), uint32_t(name), kUnknown);
  for (auto it = m_arrays.begin(); it != m_arrays.end();) {
    VertexArray& array = it->second;
    // The element binding is forgotten in every array, including those kept.
    if (array.elements == name) {
      array.elements = kUnknown;
    }
    if (it->first.buffer != name) {
      ++it;
      continue;
    }
    // The bound pointer is cleared before the node it points to is erased.
    if (m_boundArray == &array) {
      m_boundArray = nullptr;
    }
    glDeleteVertexArrays(1, &array.name);
    // erase returns the next iterator, which keeps the loop valid while removing entries.
    it = m_arrays.erase(it);
  }
}
