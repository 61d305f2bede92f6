// The base of all sky geometry (the dome, the sky layers, the clouds): a block
// of CPVertex vertices and 16-bit indices with its own vertex and index
// buffers, one texture and two effects, drawn directly on the renderer's
// device (g_Device) as an indexed triangle list through every pass of the
// chosen effect, with the texture bound to the effect parameter "tex0".
//
// The buffers are made at the first SetGeometry with fixed capacities
// (kVertexCapacity vertices, kIndexCapacity indices); geometry beyond them is
// refused. Around a device reset the buffers are released and made again from
// the geometry held here. The drawn vertices already hold their final
// positions: no world transform is set for them. Main thread only, inside the
// renderer's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Render/PDeviceObject.h"
#include "Render/PVertex.h"
#include "platform/Math3D.h"
#include "platform/gfx/GfxDevice.h"

class VertexObject : public CPDeviceObject {
 public:
  static constexpr uint32_t kVertexCapacity = 20000;
  static constexpr uint32_t kIndexCapacity = 60000;

  VertexObject() = default;
  ~VertexObject() override;
  VertexObject(const VertexObject&) = delete;
  VertexObject& operator=(const VertexObject&) = delete;

  // Reads the file (path as written) and makes the texture from it. A missing
  // file loads nothing (kGfxOk); a failed creation is reported and the held
  // texture stays.
  GfxResult LoadTexture(const std::string& name);
  // Loads the effect file and selects its first valid technique. The held
  // effect is released first: a missing file (kGfxFail) or a failure
  // (reported) leaves none.
  GfxResult LoadEffect(const std::string& name);
  // The same for the light effect, used while the second-effect switch is set.
  GfxResult LoadLightEffect(const std::string& name);

  // Stores the geometry (the drawn vertices too unless keepDrawn) and uploads
  // the drawn vertices and the indices. kGfxInvalidCall, with nothing stored,
  // for geometry beyond the capacities or with an index past its vertices.
  GfxResult SetGeometry(const std::vector<CPVertex>& vertices, const std::vector<uint16_t>& indices,
                        bool keepDrawn);
  // Drawn positions = source positions transformed by the matrix; nothing
  // else of the drawn vertices changes.
  void TransformVertices(const PMatrix& matrix);
  // Draws with DrawVertexObject; the frame time is not used.
  GfxResult Draw(float frameTime);

  // Set: Draw uses the light effect instead of the effect.
  void SetSecondEffect(bool on) { m_secondEffect = on; }
  bool GetSecondEffect() const { return m_secondEffect; }

  const std::vector<CPVertex>& GetDrawnVertices() const { return m_drawn; }
  std::vector<CPVertex>& GetDrawnVertices() { return m_drawn; }
  const std::vector<CPVertex>& GetSourceVertices() const { return m_source; }
  const std::vector<uint16_t>& GetIndices() const { return m_indices; }
  IGfxTexture* GetTexture() const { return m_texture.get(); }
  IGfxEffect* GetEffect() const { return m_effect.get(); }
  IGfxEffect* GetLightEffect() const { return m_lightEffect.get(); }
  IGfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
  IGfxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }

  void OnLostDevice() override;
  void OnResetDevice() override;

 protected:
  // Uploads the drawn vertices as they stand, and the indices when they
  // changed or the buffers are new; the caller keeps both within the
  // capacities.
  GfxResult Upload(bool indicesChanged);

  std::vector<CPVertex> m_drawn;
  std::vector<CPVertex> m_source;
  std::vector<uint16_t> m_indices;

 private:
  GfxResult CreateBuffers();

  std::unique_ptr<IGfxTexture> m_texture;
  std::unique_ptr<IGfxEffect> m_effect;
  std::unique_ptr<IGfxEffect> m_lightEffect;
  bool m_secondEffect = false;
  std::unique_ptr<IGfxVertexBuffer> m_vertexBuffer;
  std::unique_ptr<IGfxIndexBuffer> m_indexBuffer;
};

// Draws the object on g_Device: kGfxFail without a device, or when the light
// effect is asked for and missing, or when the effect has no pass. Without an
// effect (switch clear) the triangles are drawn once with the device's states.
GfxResult DrawVertexObject(VertexObject& object);
