// The GL state the device last set, so that a draw sends only what changed:
// every setter compares with what it knows and calls GL only on a
// difference. After Reset nothing is known and the next setting of each goes
// through. Names GL unbinds when they are deleted must be forgotten here, or
// a new object that reuses the name would be taken as already bound.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

class CGLStateCache {
 public:
  // Units whose bindings are tracked; binds on higher units go straight to GL.
  static constexpr uint32_t kUnits = 32;
  static constexpr uint32_t kAttributes = 8;

  CGLStateCache() { Reset(); }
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
  void BindBuffer(GLenum target, GLuint name);
  // A vertex attribute read from the buffer at `offset`, or, with
  // DisableAttribute, a constant value.
  void AttributePointer(GLuint index, GLuint buffer, GLint size, GLenum type, GLboolean normalised,
                        GLsizei stride, uintptr_t offset);
  void DisableAttribute(GLuint index, float x, float y, float z, float w);

  // GL unbinds a deleted object's name everywhere it was bound.
  void ForgetTexture(GLuint name);
  void ForgetBuffer(GLuint name);

 private:
  static constexpr uint32_t kUnknown = ~0u;
  enum Capability { kDepthTest, kBlend, kCullFace, kScissorTest, kCapabilityCount };
  enum BufferTarget { kArray, kElement, kUniform, kCopyWrite, kBufferTargetCount };
  struct Attribute {
    uint32_t enabled = kUnknown;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalised = 0;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    std::array<float, 4> constant{};
  };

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
  std::array<Attribute, kAttributes> m_attributes{};
};
