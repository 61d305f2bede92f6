/*
 * Loads a sky object's texture and effects from files and moves its geometry into device buffers
 * for drawing. SetGeometry checks and stores the vertices and indices, then Upload creates both
 * buffers on first use, copies the drawn vertices every time, and copies the indices when asked or
 * when the buffers are new. TransformVertices rewrites the drawn positions from the source, and
 * these show only after a later Upload. On device loss both buffers are dropped, and OnResetDevice
 * rebuilds them from the stored arrays. DrawVertexObject binds the format and buffers and runs
 * each pass of the chosen effect.
 */
#include "DynamicSky/VertexObject.h"

#include <cstring>

#include "Render/PDevice.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "platform/gfx/EffectFile.h"
#include "platform/gfx/TextureLoader.h"

namespace {

// The source tag passed with each device error report.
const char kSource[] = "DynamicSky\\VertexObject";

GfxResult LoadEffectFile(const std::string& name, std::unique_ptr<IGfxEffect>* effect) {
  effect->reset();
  CPFileReader reader(name, false);
  if (Failed(reader.Load())) {
    return kGfxFail;
  }
  PEffectDesc desc;
  std::string messages;
  GfxResult hr = kGfxCompileFailed;
  // The file bytes are passed with their size, so no terminating zero is needed.
  if (ParseEffect(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize(), &desc,
                  &messages)) {
    hr =
        g_Device ? g_Device->CreateEffect(desc, name, nullptr, effect, &messages) : kGfxInvalidCall;
  }
  // Effect messages are logged even when creation succeeds.
  if (!messages.empty()) {
    CPLog::Instance().Write(0, "%s: %s\n", name.c_str(), messages.c_str());
  }
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    effect->reset();
    return hr;
  }
  (*effect)->SetTechnique((*effect)->FindNextValidTechnique(-1));
  return kGfxOk;
}

}  // namespace

VertexObject::~VertexObject() = default;

GfxResult VertexObject::LoadTexture(const std::string& name) {
  CPFileReader reader(name, false);
  if (Failed(reader.Load())) {
    // A missing file returns success and keeps the texture already held.
    return kGfxOk;
  }
  std::unique_ptr<IGfxTexture> texture;
  std::string error;
  const GfxResult hr =
      g_Device ? CreateTextureFromFileInMemory(*g_Device, reader.GetData(), reader.GetSize(),
                                               PTextureLoadOptions(), &texture, &error)
               : kGfxInvalidCall;
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    if (!error.empty()) {
      CPLog::Instance().Write(0, "%s: %s\n", name.c_str(), error.c_str());
    }
    return hr;
  }
  // The held texture is replaced only after creation succeeds.
  m_texture = std::move(texture);
  return hr;
}

GfxResult VertexObject::LoadEffect(const std::string& name) {
  return LoadEffectFile(name, &m_effect);
}

GfxResult VertexObject::LoadLightEffect(const std::string& name) {
  return LoadEffectFile(name, &m_lightEffect);
}

GfxResult VertexObject::CreateBuffers() {
  if (m_vertexBuffer && m_indexBuffer) {
    return kGfxOk;
  }
  if (!g_Device) {
    return kGfxInvalidCall;
  }
  // The buffers are sized to full capacity once, so later geometry within the capacities never
  // needs new buffers.
  GfxResult hr = g_Device->CreateVertexBuffer(kVertexCapacity * sizeof(CPVertex), USAGE_WRITEONLY,
                                              kVertexFormat, &m_vertexBuffer);
  if (!GfxFailed(hr)) {
    hr = g_Device->CreateIndexBuffer(kIndexCapacity * sizeof(uint16_t), USAGE_WRITEONLY,
                                     &m_indexBuffer);
  }
  // On any failure both buffers are released, so the pair is either complete or absent.
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
  }
  return hr;
}

GfxResult VertexObject::Upload(bool indicesChanged) {
  // Recorded before CreateBuffers, so new buffers always receive the indices even when
  // indicesChanged is false.
  const bool fresh = !m_vertexBuffer || !m_indexBuffer;
  GfxResult hr = CreateBuffers();
  if (GfxFailed(hr)) {
    return hr;
  }
  void* data = nullptr;
  if (!m_drawn.empty()) {
    // Only the bytes of the current drawn vertices are copied; the rest of the buffer keeps old
    // data.
    const uint32_t bytes = uint32_t(m_drawn.size() * sizeof(CPVertex));
    hr = m_vertexBuffer->Lock(0, bytes, &data, 0);
    if (GfxFailed(hr)) {
      return hr;
    }
    std::memcpy(data, m_drawn.data(), bytes);
    m_vertexBuffer->Unlock();
  }
  // An empty index array leaves the index buffer as it was.
  if ((indicesChanged || fresh) && !m_indices.empty()) {
    const uint32_t bytes = uint32_t(m_indices.size() * sizeof(uint16_t));
    hr = m_indexBuffer->Lock(0, bytes, &data, 0);
    if (GfxFailed(hr)) {
      return hr;
    }
    std::memcpy(data, m_indices.data(), bytes);
    m_indexBuffer->Unlock();
  }
  return kGfxOk;
}

GfxResult VertexObject::SetGeometry(const std::vector<CPVertex>& vertices,
                                    const std::vector<uint16_t>& indices, bool keepDrawn) {
  // With keepDrawn the indices are checked against the existing drawn count. Example: with 100
  // drawn vertices, an index of 100 is refused.
  const size_t drawnCount = keepDrawn ? m_drawn.size() : vertices.size();
  if (vertices.size() > kVertexCapacity || indices.size() > kIndexCapacity) {
    return kGfxInvalidCall;
  }
  for (uint16_t index : indices) {
    if (index >= drawnCount) {
      return kGfxInvalidCall;
    }
  }
  // The address checks skip copying when a caller passes the object's own arrays, as Skyscape does
  // with m_source.
  if (&vertices != &m_source) {
    m_source = vertices;
  }
  if (!keepDrawn) {
    m_drawn = vertices;
  }
  if (&indices != &m_indices) {
    m_indices = indices;
  }
  return Upload(true);
}

void VertexObject::TransformVertices(const PMatrix& matrix) {
  // Only x, y and z are written; the other fields of the drawn vertices keep what they held.
  m_drawn.resize(m_source.size());
  for (size_t i = 0; i < m_source.size(); ++i) {
    const CPVertex& s = m_source[i];
    const PVector3 p = Vec3TransformCoord(PVector3(s.x, s.y, s.z), matrix);
    m_drawn[i].x = p.x;
    m_drawn[i].y = p.y;
    m_drawn[i].z = p.z;
  }
}

GfxResult VertexObject::Draw(float /*frameTime*/) {
  return DrawVertexObject(*this);
}

void VertexObject::OnLostDevice() {
  // The arrays are kept, so OnResetDevice can rebuild the buffers from them.
  m_vertexBuffer.reset();
  m_indexBuffer.reset();
  for (IGfxEffect* effect : {m_effect.get(), m_lightEffect.get()}) {
    if (effect) {
      effect->OnLostDevice();
    }
  }
}

void VertexObject::OnResetDevice() {
  for (IGfxEffect* effect : {m_effect.get(), m_lightEffect.get()}) {
    if (effect) {
      effect->OnResetDevice();
    }
  }
  if (!m_drawn.empty() || !m_indices.empty()) {
    // CreateBuffers inside Upload makes new buffers, because both were released on loss.
    Upload(true);
  }
}

GfxResult DrawVertexObject(VertexObject& object) {
  if (!g_Device) {
    return kGfxFail;
  }
  // Fewer than three indices make no whole triangle.
  if (!object.GetVertexBuffer() || !object.GetIndexBuffer() || object.GetIndices().size() < 3) {
    // Nothing uploaded yet: there is nothing to draw.
    return kGfxOk;
  }
  g_Device->SetFVF(kVertexFormat);
  g_Device->SetIndices(object.GetIndexBuffer());
  g_Device->SetStreamSource(object.GetVertexBuffer(), 0, sizeof(CPVertex));
  IGfxEffect* effect = object.GetSecondEffect() ? object.GetLightEffect() : object.GetEffect();
  const uint32_t vertexCount = uint32_t(object.GetDrawnVertices().size());
  const uint32_t triangles = uint32_t(object.GetIndices().size() / 3);
  if (!effect) {
    if (object.GetSecondEffect()) {
      return kGfxFail;
    }
    return g_Device->DrawIndexedPrimitive(PPrimitive::TriangleList, 0, 0, vertexCount, 0,
                                          triangles);
  }
  effect->SetTexture(effect->GetParameterByName("tex0"), object.GetTexture());
  uint32_t passes = 0;
  GfxResult result = effect->Begin(&passes);
  if (GfxFailed(result)) {
    return result;
  }
  // Starting from kGfxFail makes an effect with zero passes report failure; otherwise the last
  // pass's result is returned.
  result = kGfxFail;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    effect->BeginPass(pass);
    result =
        g_Device->DrawIndexedPrimitive(PPrimitive::TriangleList, 0, 0, vertexCount, 0, triangles);
    effect->EndPass();
  }
  effect->End();
  return result;
}
