/*
 * Checks a CGLStateCache of its own in the device test's GL context, reading GL's real bindings
 * back to see what it did. Vertex arrays are kept per buffer, format, stride and offset:
 * BindVertexArray returns true when it made a new one and false when it rebound a kept one. The
 * tests cover index buffers, forgotten buffers, the kMaxVertexArrays cap and resent attribute
 * constants.
 */
#include "platform/gfx/GLStateCache.h"

#include <gtest/gtest.h>

#include <array>

#include "support/GLTestWindow.h"

namespace {

// Reads the name GL has bound at a binding point and casts the GLint back to a name, so a test can
// compare it with what the cache should have bound.
GLuint Bound(GLenum binding) {
  GLint name = 0;
  glGetIntegerv(binding, &name);
  return GLuint(name);
}

// A cache of its own beside the device's, in the device's context.
class GLStateCacheTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // Two fresh buffer names per test, used as the keys and sources of the cache's arrays.
    glGenBuffers(GLsizei(m_buffers.size()), m_buffers.data());
  }
  void TearDown() override {
    // The cache is reset before the two buffers its arrays were made for are deleted.
    m_cache.Reset();
    glDeleteBuffers(GLsizei(m_buffers.size()), m_buffers.data());
  }

  CGLStateCache m_cache;
  std::array<GLuint, 2> m_buffers{};
};

}  // namespace

TEST_F(GLStateCacheTest, AVertexArrayIsMadeOncePerLayoutAndKeepsItsIndexBuffer) {
  const GLuint a = m_buffers[0], b = m_buffers[1];
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 0));
  const GLuint first = Bound(GL_VERTEX_ARRAY_BINDING);
  // Bound while the first array is, so the first array keeps b as its index buffer.
  m_cache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b);
  EXPECT_FALSE(m_cache.BindVertexArray(a, 1, 16, 0));
  // Each layout differs from {a, 1, 16, 0} in one of offset, stride, format or buffer, so each
  // needs a new array.
  for (const auto& [buffer, format, stride, offset] :
       {std::array<uint32_t, 4>{a, 1, 16, 4}, {a, 1, 20, 0}, {a, 3, 16, 0}, {b, 1, 16, 0}}) {
    EXPECT_TRUE(m_cache.BindVertexArray(buffer, format, stride, offset));
    EXPECT_NE(Bound(GL_VERTEX_ARRAY_BINDING), first);
  }
  // Bound while the {b, 1, 16, 0} array is, so that array keeps a; rebinding either array below
  // brings back its own index buffer.
  m_cache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, a);
  EXPECT_FALSE(m_cache.BindVertexArray(a, 1, 16, 0));
  EXPECT_EQ(Bound(GL_VERTEX_ARRAY_BINDING), first);
  EXPECT_EQ(Bound(GL_ELEMENT_ARRAY_BUFFER_BINDING), b);
  EXPECT_FALSE(m_cache.BindVertexArray(b, 1, 16, 0));
  EXPECT_EQ(Bound(GL_ELEMENT_ARRAY_BUFFER_BINDING), a);
}

// A vertex array not bound keeps reading a deleted buffer's store: it goes
// with the buffer, bound or not, so a buffer that takes the name gets its own.
TEST_F(GLStateCacheTest, ADeletedBuffersVertexArraysGoWithIt) {
  const GLuint a = m_buffers[0], b = m_buffers[1];
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 0));
  const GLuint waiting = Bound(GL_VERTEX_ARRAY_BINDING);
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 8));
  const GLuint bound = Bound(GL_VERTEX_ARRAY_BINDING);
  EXPECT_TRUE(m_cache.BindVertexArray(b, 1, 16, 0));
  // Rebinding the kept offset-8 array leaves it bound when a is forgotten, while the offset-0
  // array waits unbound.
  EXPECT_FALSE(m_cache.BindVertexArray(a, 1, 16, 8));
  m_cache.ForgetBuffer(a);
  EXPECT_FALSE(glIsVertexArray(waiting));
  EXPECT_FALSE(glIsVertexArray(bound));
  // Arrays are made anew for a's layouts, while b's kept array is rebound.
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 0));
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 8));
  EXPECT_FALSE(m_cache.BindVertexArray(b, 1, 16, 0));
}

TEST_F(GLStateCacheTest, PastTheMostVertexArraysAllAreMadeAgain) {
  const GLuint a = m_buffers[0];
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 0));
  const GLuint first = Bound(GL_VERTEX_ARRAY_BINDING);
  // Fills the cache to kMaxVertexArrays layouts, offsets 16, 32 and on, each one new.
  for (uint32_t i = 1; i < CGLStateCache::kMaxVertexArrays; ++i) {
    ASSERT_TRUE(m_cache.BindVertexArray(a, 1, 16, i * 16));
  }
  // At the cap a kept layout is still rebound and nothing is deleted.
  EXPECT_FALSE(m_cache.BindVertexArray(a, 1, 16, 0));
  EXPECT_TRUE(glIsVertexArray(first));
  // One layout past the cap deletes every kept array, the first included, so offset 0 is made
  // again.
  EXPECT_TRUE(m_cache.BindVertexArray(a, 2, 16, 0));
  EXPECT_FALSE(glIsVertexArray(first));
  EXPECT_TRUE(m_cache.BindVertexArray(a, 1, 16, 0));
}

// An attribute's value is sent again once a bound array has read it from a
// buffer, as a draw may leave it undefined; it is not sent while known.
TEST_F(GLStateCacheTest, AnAttributesValueIsSentAgainAfterAnArrayReadIt) {
  const GLuint a = m_buffers[0];
  const auto current = [] {
    std::array<float, 4> value{};
    glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, value.data());
    return value[0];
  };
  const auto behindTheCache = [] { glVertexAttrib4f(1, 0.5f, 0, 0, 1); };
  m_cache.BindVertexArray(a, 1, 16, 0);
  m_cache.AttributeConstant(1, 0.25f, 0, 0, 1);
  behindTheCache();
  m_cache.AttributeConstant(1, 0.25f, 0, 0, 1);
  // The cache believes 0.25 is current, so it sends nothing and GL keeps 0.5.
  EXPECT_EQ(current(), 0.5f) << "known, not sent";

  // The format-2 array reads attribute 1 from buffer a, which makes the cached constant unknown.
  ASSERT_TRUE(m_cache.BindVertexArray(a, 2, 16, 0));
  m_cache.AttributePointer(1, a, 3, GL_FLOAT, GL_FALSE, 16, 0);
  m_cache.BindVertexArray(a, 1, 16, 0);
  m_cache.AttributeConstant(1, 0.25f, 0, 0, 1);
  EXPECT_EQ(current(), 0.25f) << "after the array was made";

  behindTheCache();
  // Only rebinding the kept array, not making it, must again make the constant unknown.
  EXPECT_FALSE(m_cache.BindVertexArray(a, 2, 16, 0));
  m_cache.BindVertexArray(a, 1, 16, 0);
  m_cache.AttributeConstant(1, 0.25f, 0, 0, 1);
  EXPECT_EQ(current(), 0.25f) << "after the array was bound again";
}
