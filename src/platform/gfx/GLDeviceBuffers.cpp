// Buffers and uploads: vertex and index buffers, textures, and the draws
// that read them.
#include "platform/gfx/GLDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gfx/Image.h"

// A dynamic (growable) buffer starts with an empty store and gets one on its first write, up to
// its length. Any other buffer gets a store of its whole length at once. Either way the contents
// start undefined.
CGLBuffer::CGLBuffer(CGLDevice* device, uint32_t length, bool growable)
    : CGLResource(device), m_length(length), m_storeSize(growable ? 0 : length) {
  glGenBuffers(1, &m_name);
  device->GLState().BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
  glBufferData(GL_COPY_WRITE_BUFFER, m_storeSize, nullptr, GL_DYNAMIC_DRAW);
}

CGLBuffer::~CGLBuffer() {
  // The link to the device may already be gone, and then the GL name is not deleted here.
  if (CGLDevice* device = Device()) {
    // Deleting a mapped buffer unmaps it.
    device->GLState().ForgetBuffer(m_name);
    glDeleteBuffers(1, &m_name);
  }
}

// A size of 0 means the rest of the buffer from offset: with length 100 and offset 40, the lock
// covers 60 bytes. A second lock before Unlock fails and sets data to null, and so does a range
// past the length.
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
  // The driver store is mapped only when it already covers the whole range. A growable buffer with
  // no store yet, or a range past its current store, falls through to staging.
  if (CGLDevice* device = Device(); device && size > 0 && uint64_t(offset) + size <= m_storeSize) {
    device->GLState().BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    // A discarded store is orphaned: the driver keeps drawing from the old one.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                              (m_discard ? GL_MAP_INVALIDATE_BUFFER_BIT : 0);
    *data = glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
  }
  // When mapping was skipped or failed, the caller writes into a private array that Unlock copies
  // into the store. A zero-size lock still gets one byte, so the pointer is never null.
  if (!*data) {
    // Left uninitialised: only the pages written become resident.
    m_staged.reset(new uint8_t[size > 0 ? size : 1]);
    *data = m_staged.get();
  }
  return kGfxOk;
}

// Grow expects the buffer bound to GL_COPY_WRITE_BUFFER, as Unlock leaves it. Example: with length
// 1000, needed 100 gives a store of 150, and needed 800 gives min(1000, 1200) = 1000.
void CGLBuffer::Grow(uint32_t needed) {
  // Half as much again, within the length, so that a slowly growing frame does
  // not make a new store every time.
  const auto size = uint32_t(std::min<uint64_t>(m_length, uint64_t(needed) + needed / 2));
  std::vector<uint8_t> kept;
  // A discarding lock declared the old contents unneeded. Only a non-discarding one copies the
  // existing store out and back into the larger one.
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

// Only the first written bytes of the locked range are uploaded, and Unlock(~0u) is clamped to the
// whole lock. The staged array is taken over here, so it is freed on every return.
GfxResult CGLBuffer::Unlock(uint32_t written) {
  if (!m_locked) {
    return kGfxInvalidCall;
  }
  m_locked = false;
  written = std::min(written, m_lockSize);
  const std::unique_ptr<uint8_t[]> staged = std::move(m_staged);
  CGLDevice* device = Device();
  // With no device there is nothing to upload, but the lock is still released.
  if (!device) {
    return kGfxOk;
  }
  device->GLState().BindBuffer(GL_COPY_WRITE_BUFFER, m_name);
  if (!staged) {
    if (written > 0) {
      // The flush offset is relative to the mapped range, which starts at the lock offset.
      glFlushMappedBufferRange(GL_COPY_WRITE_BUFFER, 0, written);
    }
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    return kGfxOk;
  }
  // If nothing was written, the store stays as it was, even for a discarding lock.
  if (written == 0) {
    return kGfxOk;
  }
  // Example: with a store of 0, lock offset 0 and 64 bytes written, the store grows to 96 bytes,
  // and the staged bytes go in through glBufferSubData below.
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
  // The code also reaches this line when the discarding map fails, so the bytes are uploaded
  // either way.
  glBufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, written, staged.get());
  return kGfxOk;
}

namespace {

// Either kind of buffer; the vertex kind adds its format.
template <class Interface>
class GLBuffer : public Interface {
 public:
  // Dynamic usage picks a growable store. The shared link is kept so that the destructor can tell
  // whether the device still exists.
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
  // CGLBuffer::Unlock clamps ~0u to the locked size, so the whole locked range counts as written.
  GfxResult Unlock() override { return m_buffer.Unlock(~0u); }
  GfxResult UnlockWritten(uint32_t written) override { return m_buffer.Unlock(written); }
  uint32_t GetLength() const override { return m_buffer.Length(); }
  uint32_t GetUsage() const override { return m_usage; }
  GLuint Name() const { return m_buffer.Name(); }
  // Draws bound their reads by the store size, not the length, because a growable buffer has no
  // bytes beyond its store.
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

// Attributes are packed in this order: position, normal, diffuse, specular, first texture set,
// second texture set. Example: XYZ with diffuse and one texture set at stride 24 puts position at
// offset, diffuse at offset+12 and the coordinates at offset+16.
void CGLDevice::SetupVertexFormat(GLuint buffer, uintptr_t offset, uint32_t stride) {
  const uint32_t fvf = m_state.fvf;
  // A vertex array used before already reads the buffer as this format asks.
  const bool made = m_gl.BindVertexArray(buffer, fvf, stride, offset);
  uintptr_t at = offset;
  auto pointer = [&](GLuint index, GLint size, GLenum type, GLboolean normalised, uint32_t bytes) {
    // Pointers are set only for a newly made vertex array, but the running offset still advances,
    // so later attributes land at the right place.
    if (made) {
      m_gl.AttributePointer(index, buffer, size, type, normalised, GLsizei(stride), at);
    }
    at += bytes;
  };
  // Missing attributes read constant values: diffuse is white, normal and specular are zero, and
  // texture coordinates are (0, 0, 0, 1).
  auto absent = [&](GLuint index, float x, float y, float z, float w) {
    m_gl.AttributeConstant(index, x, y, z, w);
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
  // Only two texture sets are read. A count above 2 still sets up just these two.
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

namespace {

// The whole vertices of a stream offset that the draw can add to its first
// vertex, so that draws from anywhere in one buffer share their attribute
// pointers; 0 when the offset is not whole vertices or the sum would not fit.
uint32_t FoldedVertices(uint32_t offset, uint32_t stride, int64_t first) {
  // Example: offset 240, stride 24 and first 5 fold 10 vertices, so the pointers start at offset 0
  // and the draw starts at vertex 15. An offset of 250 folds nothing.
  if (stride == 0 || offset % stride != 0 || first + offset / stride > INT32_MAX) {
    return 0;
  }
  return offset / stride;
}

}  // namespace

GfxResult CGLDevice::DrawPrimitive(PPrimitive type, uint32_t startVertex, uint32_t primCount) {
  auto* buffer = static_cast<GLVertexBuffer*>(m_state.stream);
  GLenum mode;
  GLsizei count;
  if (!buffer || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  // The end of the read range is checked against the store. Example: offset 0, stride 24, start 10
  // and count 30 need 960 bytes.
  const uint64_t end = uint64_t(m_state.streamOffset) +
                       (uint64_t(startVertex) + uint64_t(count)) * m_state.streamStride;
  if (end > buffer->StoreSize()) {
    return kGfxInvalidCall;
  }
  const uint32_t folded = FoldedVertices(m_state.streamOffset, m_state.streamStride, startVertex);
  // The pointers move back by the folded vertices and the draw start moves forward by the same
  // amount, so the same bytes are read.
  SetupVertexFormat(buffer->Name(), m_state.streamOffset - folded * m_state.streamStride,
                    m_state.streamStride);
  if (m_recording) {
    // The recording gets the unfolded offset and start.
    RecordDraw(mode, buffer->Name(), nullptr, m_state.streamOffset, m_state.streamStride,
               startVertex, count, 0, 0, (buffer->GetUsage() & USAGE_DYNAMIC) != 0);
  }
  glDrawArrays(mode, GLint(startVertex + folded), count);
  return kGfxOk;
}

// The two unnamed vertex range arguments are not read. Indices are 16-bit, so index i lies at byte
// 2i of the index buffer.
GfxResult CGLDevice::DrawIndexedPrimitive(PPrimitive type, int32_t baseVertex, uint32_t, uint32_t,
                                          uint32_t startIndex, uint32_t primCount) {
  auto* buffer = static_cast<GLVertexBuffer*>(m_state.stream);
  auto* indices = static_cast<GLIndexBuffer*>(m_state.indices);
  GLenum mode;
  GLsizei count;
  if (!buffer || !indices || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  // Example: startIndex 6 and count 12 need 36 bytes of index store.
  if ((uint64_t(startIndex) + uint64_t(count)) * 2 > indices->StoreSize()) {
    return kGfxInvalidCall;
  }
  const uint32_t folded = FoldedVertices(m_state.streamOffset, m_state.streamStride, baseVertex);
  SetupVertexFormat(buffer->Name(), m_state.streamOffset - folded * m_state.streamStride,
                    m_state.streamStride);
  // The element array binding is part of vertex array state, so it is set after SetupVertexFormat
  // has bound the vertex array.
  m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name());
  if (m_recording) {
    RecordDraw(mode, buffer->Name(), nullptr, m_state.streamOffset, m_state.streamStride,
               baseVertex, count, indices->Name(), startIndex,
               ((buffer->GetUsage() | indices->GetUsage()) & USAGE_DYNAMIC) != 0);
  }
  // Base vertex and fold are summed in 64 bits before the narrowing to GLint.
  glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * 2),
                           GLint(baseVertex + int64_t(folded)));
  return kGfxOk;
}

GfxResult CGLDevice::DrawPrimitiveUP(PPrimitive type, uint32_t primCount, const void* vertices,
                                     uint32_t stride) {
  GLenum mode;
  GLsizei count;
  if (!vertices || stride == 0 || GfxFailed(PrepareDraw(type, primCount, &mode, &count))) {
    return kGfxInvalidCall;
  }
  // Each call refills the shared stream buffer with count vertices of stride bytes from caller
  // memory. glBufferData gives the buffer a new store, so earlier draws still see their own data.
  m_gl.BindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, vertices, GL_STREAM_DRAW);
  SetupVertexFormat(m_streamBuffer, 0, stride);
  if (m_recording) {
    RecordDraw(mode, 0, vertices, 0, stride, 0, count, 0, 0, true);
  }
  glDrawArrays(mode, 0, count);
  // Like the device's own user-memory draws, this leaves no stream bound.
  m_state.stream = nullptr;
  return kGfxOk;
}

GfxResult CGLDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                        std::unique_ptr<IGfxVertexBuffer>* buffer) {
  // A zero length is refused and the out pointer is cleared. Otherwise the store follows the
  // usage, as set up by CGLBuffer.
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
  // The image must hold faceCount times levelCount levels, with 1 face or 6 for a cube. Anything
  // else fails before GL is touched.
  if (image.levels.empty() || image.levelCount == 0 ||
      image.levels.size() != size_t(image.faceCount) * image.levelCount ||
      (image.faceCount != 1 && image.faceCount != 6)) {
    return kGfxInvalidCall;
  }
  const PImage* source = &image;
  PImage decompressed;
  // Without S3TC support, a compressed image is decompressed in a copy, and the caller's image
  // stays as it was.
  if (IsCompressed(image.format) && !m_s3tc) {
    decompressed = image;
    DecompressImage(&decompressed);
    source = &decompressed;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  // Level sizes are taken from the first face, which the cube faces share.
  for (uint32_t level = 0; level < source->levelCount; ++level) {
    sizes.emplace_back(source->Level(0, level).width, source->Level(0, level).height);
  }
  const GLenum target = source->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  // Errors left by earlier calls are drained, so the check at the end sees only the errors from
  // this upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  auto created = std::make_unique<CGLTexture>(this, target, source->levelCount, sizes);
  // Binding on unit 0 changes the device's texture state, which is why the dirty flag is set.
  m_gl.BindTexture(0, target, created->Name());
  m_dirty |= DIRTY_TEXTURE;
  // compressed stays 0 for RGBA8, which selects the uncompressed upload.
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
    // Faces 0 to 5 follow GL's cube face order: +X, -X, +Y, -Y, +Z, -Z.
    const GLenum faceTarget = source->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    for (uint32_t level = 0; level < source->levelCount; ++level) {
      const PImageLevel& data = source->Level(face, level);
      // A level with too few bytes fails the whole texture. The half-made texture is freed along
      // with created.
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
  // The level range is capped at the levels given, so a one-level image is complete without
  // mipmaps.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(source->levelCount - 1));
  if (glGetError() != GL_NO_ERROR) {
    return kGfxInvalidData;
  }
  *texture = std::move(created);
  return kGfxOk;
}
