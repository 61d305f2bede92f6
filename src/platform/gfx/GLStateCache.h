// The GL state the device last set, so that a draw sends only what changed:
// every setter compares with what it knows and calls GL only on a
// difference. After Reset nothing is known and the next setting of each goes
// through. Names GL unbinds when they are deleted must be forgotten here, or
// a new object that reuses the name would be taken as already bound.
//
// A draw's vertices are read through a vertex array object made once for
// each buffer, vertex format, stride and offset: binding it replaces the
// buffer binding and the pointing of every attribute. The values of the
// attributes a format lacks are the context's, set apart.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class CGLStateCache {
 public:
  // Units whose bindings are tracked; binds on higher units go straight to GL.
  static constexpr uint32_t kUnits = 32;
  static constexpr uint32_t kAttributes = 8;

  // The most vertex arrays kept; past it they are all made again.
  static constexpr size_t kMaxVertexArrays = 1024;

  CGLStateCache() { Reset(); }
  CGLStateCache(const CGLStateCache&) = delete;
  CGLStateCache& operator=(const CGLStateCache&) = delete;
  // Forgets every state and deletes the vertex arrays (the context must be
  // current while it holds any).
  void Reset();

  void Enable(GLenum capability, bool on);
  void DepthFunc(GLenum function);
  void DepthMask(bool write);
  void BlendFunc(GLenum source, GLenum destination);
  void BlendEquation(GLenum equation);
  void FrontFace(GLenum face);
  void CullFace(GLenum face);
  // Bits 0 to 3: red, green, blue, alpha.
  void ColorMask(uint32_t channels);
  void PolygonMode(GLenum mode);

  void ActiveTexture(uint32_t unit);
  // Binds on `unit`, making it the active one only when the binding changes.
  void BindTexture(uint32_t unit, GLenum target, GLuint name);
  void BindSampler(uint32_t unit, GLuint sampler);
  // GL_ELEMENT_ARRAY_BUFFER binds into the bound vertex array.
  void BindBuffer(GLenum target, GLuint name);
  // Binds the vertex array for vertices of `format` read from `buffer` at
  // `offset`, `stride` bytes apart; true when it was made just now, with no
  // attribute enabled, and the caller points its attributes.
  bool BindVertexArray(GLuint buffer, uint32_t format, uint32_t stride, uintptr_t offset);
  // In a vertex array made just now: the attribute read from the buffer.
  void AttributePointer(GLuint index, GLuint buffer, GLint size, GLenum type, GLboolean normalised,
                        GLsizei stride, uintptr_t offset);
  // The value of an attribute the bound vertex array does not read.
  void AttributeConstant(GLuint index, float x, float y, float z, float w);

  // GL unbinds a deleted object's name everywhere it was bound. A deleted
  // buffer's vertex arrays go too: an array not bound keeps reading the
  // deleted store, and a new buffer may take the name.
  void ForgetTexture(GLuint name);
  void ForgetBuffer(GLuint name);

 private:
  static constexpr uint32_t kUnknown = ~0u;
  enum Capability { kDepthTest, kBlend, kCullFace, kScissorTest, kCapabilityCount };
  enum BufferTarget { kArray, kUniform, kCopyWrite, kBufferTargetCount };
  struct ArrayKey {
    GLuint buffer = 0;
    uint32_t format = 0;
    uint32_t stride = 0;
    uintptr_t offset = 0;
    bool operator==(const ArrayKey&) const = default;
  };
  struct ArrayKeyHash {
    size_t operator()(const ArrayKey& key) const;
  };
  struct VertexArray {
    GLuint name = 0;
    // Bit i: attribute i is read from the buffer.
    uint32_t enabled = 0;
    uint32_t elements = kUnknown;
  };
  // An attribute's value in the context, when known.
  struct Constant {
    bool known = false;
    std::array<float, 4> value{};
  };

  void DeleteVertexArrays();

  std::array<uint32_t, kCapabilityCount> m_enabled{};
  uint32_t m_depthFunc = kUnknown;
  uint32_t m_depthMask = kUnknown;
  uint32_t m_blendSource = kUnknown;
  uint32_t m_blendDestination = kUnknown;
  uint32_t m_blendEquation = kUnknown;
  uint32_t m_frontFace = kUnknown;
  uint32_t m_cullFace = kUnknown;
  uint32_t m_colorMask = kUnknown;
  uint32_t m_polygonMode = kUnknown;
  uint32_t m_activeUnit = kUnknown;
  std::array<uint32_t, kUnits> m_texture2D{};
  std::array<uint32_t, kUnits> m_textureCube{};
  std::array<uint32_t, kUnits> m_sampler{};
  std::array<uint32_t, kBufferTargetCount> m_buffer{};
  std::unordered_map<ArrayKey, VertexArray, ArrayKeyHash> m_arrays;
  // The bound vertex array and its key, or null.
  VertexArray* m_boundArray = nullptr;
  ArrayKey m_boundKey;
  std::array<Constant, kAttributes> m_constants{};
};
