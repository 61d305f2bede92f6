// The frame: what every kernel pass draws, the render queue's operations, the
// frame's lines and the screen fade.
#include <algorithm>
#include <cmath>

#include "Render/PDevice.h"
#include "Render/PEffect.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PStaticMesh.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"

// A view from the origin along the main camera's direction, with no translation, so the sky stays
// centred on the eye; rebuilt each frame in ClearAndDrawSky.
PMatrix g_SkyView;
PMatrix g_SkyViewInverse;

namespace {

const char kSource[] = "Render\\PRender";

// The post effects run before the first layer at or above this one.
constexpr int32_t kScreenLayer = 195;
// The line list is drawn after this layer.
constexpr int32_t kLineLayer = 20;

// The sky's projection: 60 degrees, 4:3, near 1, far 2000.
PMatrix SkyProjection() {
  return MatrixPerspectiveFovLH(1.0471976f, 4.0f / 3.0f, 1, 2000);
}

}  // namespace

void CPRender::StartFrame() {
  m_renderBlock = std::make_unique<CPRenderBlock>();
  m_renderBlock->Create(false, g_Settings.staticScene != 0 ? 2 : 4, 0, 0);
}

void CPRender::SetScreenCamera() {
  auto camera = std::make_unique<CPBaseCamera>();
  camera->SetView(MatrixOrthoOffCenterLH(0, float(g_Settings.screenWidth),
                                         float(g_Settings.screenHeight), 0, 0, 1));
  // The layer gets the pointer before the move, which empties `camera`. Filing it also creates
  // layer 195, which is what makes DrawLayers run the post effects.
  SetLayerCamera(kScreenLayer, camera.get());
  m_screenCamera = std::move(camera);
}

void CPRender::EnqueueMaterial(CPMaterial* material) {
  m_renderQueue.EnqueueMaterial(material);
}

void CPRender::SetLayerCamera(int32_t layer, CPBaseCamera* camera) {
  m_renderQueue.SetLayerCamera(layer, camera);
}

void CPRender::SetLayerWorldMatrix(const PMatrix& matrix, int32_t layer) {
  m_renderQueue.SetLayerWorldMatrix(matrix, layer);
}

void CPRender::AddRenderBlock(CPRenderBlock* block) {
  m_renderBlocks.push_back(block);
}

CPSmartPtr<CPRenderBlock> CPRender::GetRenderBlock() const {
  return m_renderBlock.get();
}

CPRenderBlock* CPRender::CreateStaticBlock(int vertexCapacity, int indexCapacity) {
  // The old static block is gone even when Create fails; the caller then gets null and no static
  // block exists.
  m_staticBlock.reset();
  auto block = std::make_unique<CPRenderBlock>();
  if (!block->Create(true, 1, vertexCapacity, indexCapacity)) {
    return nullptr;
  }
  m_staticBlock = std::move(block);
  return m_staticBlock.get();
}

CPSmartPtr<CPRenderBlock> CPRender::GetStaticBlock() const {
  return m_staticBlock.get();
}

void CPRender::DeleteStaticBlock() {
  if (m_staticBlock) {
    // The block gets its end-of-frame step before it is released.
    m_staticBlock->EndFrame();
  }
  m_staticBlock.reset();
}

void CPRender::AddLine(uint32_t color, const PVector3& from, const PVector3& to) {
  m_lineFlag = true;
  CPVertex a;
  a.x = from.x;
  a.y = from.y;
  a.z = from.z;
  a.diffuse = color;
  // The copy carries the colour and every other field, so the two ends differ only in position.
  CPVertex b = a;
  b.x = to.x;
  b.y = to.y;
  b.z = to.z;
  m_lines.push_back(a);
  m_lines.push_back(b);
}

void CPRender::FlushLines() {
  // The cached bindings are forgotten so the next BindBuffers sets the stream and indices again
  // after the unindexed draw.
  m_boundVertices = nullptr;
  m_boundIndices = nullptr;
  // One line per two vertices; with fewer than two nothing is drawn, but the list is still
  // emptied.
  if (m_device && m_lines.size() >= 2) {
    m_device->SetTransform(PTransform::World, PMatrix());
    m_device->SetFVF(kVertexFormat);
    // Lines show their own colour: unlit, whatever the scene's lights.
    const uint32_t lighting = m_device->GetRenderState(PRenderState::Lighting);
    m_device->SetRenderState(PRenderState::Lighting, 0);
    m_device->DrawPrimitiveUP(PPrimitive::LineList, uint32_t(m_lines.size() / 2), m_lines.data(),
                              sizeof(CPVertex));
    m_device->SetRenderState(PRenderState::Lighting, lighting);
  }
  m_lines.clear();
  m_lineFlag = false;
}

void CPRender::SetFade(float value) {
  // Written this way so NaN also becomes 0. With a maximum of 200, for instance, 0.25 gives 50.
  if (!(value >= 0.0f)) {
    value = 0.0f;
  } else if (value > 1.0f) {
    value = 1.0f;
  }
  m_fade = std::clamp(float(m_fadeMax) * value, 0.0f, float(m_fadeMax));
}

void CPRender::EndFrame() {
  if (m_renderBlock) {
    m_renderBlock->EndFrame();
  }
  if (m_staticBlock) {
    m_staticBlock->EndFrame();
  }
  // The next frame gathers its lights from none.
  m_lightCount = 0;
  // Lines are submitted anew every frame; those no layer drew are dropped
  // rather than piling up.
  m_lines.clear();
  m_lineFlag = false;
}

void CPRender::RenderFrame() {
  if (!m_device) {
    return;
  }
  // The buffers are filled before the device check; when that fails the frame is still ended, so
  // blocks and lines reset and nothing is drawn.
  FillFrameBuffers();
  if (GfxFailed(m_device->TestCooperativeLevel())) {
    EndFrame();
    return;
  }
  m_boundVertices = nullptr;
  m_boundIndices = nullptr;
  m_device->BeginScene();
  m_bloom.BeginFrame();
  ClearAndDrawSky();
  DrawLayers();
  m_boundVertices = nullptr;
  m_boundIndices = nullptr;
  // Lights were applied by the sky or ClearAndDrawSky; the count is zeroed so the fade and the
  // next frame do not apply them again.
  m_lightCount = 0;
  if (m_fade < float(m_fadeMax)) {
    DrawFade();
  }
  m_device->EndScene();
  PresentBackBuffer();
  EndFrame();
}

void CPRender::FillFrameBuffers() {
  if (m_renderBlock) {
    m_renderBlock->Render();
  }
  if (m_staticBlock) {
    m_staticBlock->Render();
  }
  // The list is taken first, so a block added while another is filling waits for the next frame.
  const std::vector<CPSmartPtr<CPRenderBlock>> blocks = std::move(m_renderBlocks);
  m_renderBlocks.clear();
  for (const auto& block : blocks) {
    if (block) {
      block->FillBuffers();
    }
  }
}

void CPRender::ClearAndDrawSky() {
  if (m_sky) {
    m_device->Clear(CLEAR_ZBUFFER, 0, 1.0f);
  } else {
    // No sky paints the background: the frame clears it to the fog colour,
    // which far geometry fades into.
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, m_fogColor | 0xFF000000u, 1.0f);
  }
  if (g_MainCamera) {
    const PVector3 direction = Vec3Normalize(g_MainCamera->GetTarget() - g_MainCamera->GetEye());
    g_SkyView = MatrixLookAtLH(PVector3(0, 0, 0), direction, g_MainCamera->GetUp());
    MatrixInverse(g_SkyView, &g_SkyViewInverse);
    m_skyViewProjection = g_SkyView * SkyProjection();
    // Called only with a main camera, since the shared values read its eye and inverse view.
    SetSharedEffectValues();
  }
  m_device->SetTransform(PTransform::World, PMatrix());
  if (m_sky) {
    // The sky sets the fog, the ambient colour and the sun, applies the
    // frame's lights and draws itself.
    m_device->SetTransform(PTransform::View, g_SkyView);
    m_device->SetTransform(PTransform::Projection, SkyProjection());
    m_sky->Update(g_FrameTime);
  } else {
    // Without a sky the frame puts the lights on the device itself.
    ApplyLights();
  }
  m_device->SetFVF(kVertexFormat);
}

void CPRender::DrawLayers() {
  bool postEffectsDone = false;
  // Counts the drawn layers that brought their own camera; the lines need it to be exactly one.
  int cameraLayers = 0;
  m_objectTransform = false;
  for (auto& [number, layer] : m_renderQueue.GetLayers()) {
    // The map iterates in ascending order. The post effects run at the first layer numbered 195 or
    // more even if that layer is then skipped, and only once a frame.
    if (number >= kScreenLayer && !postEffectsDone) {
      postEffectsDone = true;
      if (g_Settings.bloom != 0) {
        m_bloom.RenderMotionBlur();
        m_bloom.RenderBloom();
      }
      // The bloom passes draw with their own buffers, so the binding cache is cleared.
      m_boundVertices = nullptr;
      m_boundIndices = nullptr;
    }
    // Negative layers and layers with no uses are never drawn, nor stamped.
    if (layer.useCount <= 0 || number < 0) {
      continue;
    }
    // A layer without a camera draws with the view and projection left by the layer before it.
    if (layer.camera) {
      ++cameraLayers;
      m_device->SetTransform(PTransform::View, layer.camera->GetView());
      m_device->SetTransform(PTransform::Projection, layer.camera->GetProjection());
    }
    if (layer.hasWorldMatrix) {
      m_device->SetTransform(PTransform::World, layer.worldMatrix);
    }
    layer.Stamp();
    DrawLayer(layer);
    // Lines are drawn only after layer 20 while it is the first camera layer drawn; if that layer
    // is absent or skipped, EndFrame discards them.
    if (number == kLineLayer && cameraLayers == 1 && m_lineFlag) {
      FlushLines();
    }
  }
}

void CPRender::PresentBackBuffer() {
  m_device->Present();
  const PWindowSize window = m_device->GetPresentedWindowSize();
  // The first present only records the size; later changes are counted.
  if (m_presentedWindow != PWindowSize{} && window != m_presentedWindow) {
    CPEventCounts::Count("window.resize");
  }
  m_presentedWindow = window;
}

void CPRender::SetSharedEffectValues() {
  const CPEffectManager* effects = CPEffectManager::Instance();
  IGfxEffect* shared = effects ? effects->GetSharedEffect() : nullptr;
  if (!shared) {
    return;
  }
  const float k = m_lightIntensity;
  const PColorValue& color = m_mainLight.diffuse;
  shared->SetMatrix(effects->GetSharedHandle(SHARED_VIEW_INVERSE), g_MainCamera->GetViewInverse());
  shared->SetVector(effects->GetSharedHandle(SHARED_LIGHT), PVector4(m_mainLight.direction, 1));
  shared->SetVector(effects->GetSharedHandle(SHARED_LIGHT_COLOR),
                    PVector4(color.r * k, color.g * k, color.b * k, k));
  shared->SetVector(effects->GetSharedHandle(SHARED_AMBIENT), m_ambient * k);
  shared->SetVector(effects->GetSharedHandle(SHARED_CAMERA_POSITION),
                    PVector4(g_MainCamera->GetEye(), 1));
}

void CPRender::DrawLayer(CPRenderLayer& layer) {
  // Neither loop advances its index after an erase, since the next entry has moved into the same
  // slot.
  for (size_t e = 0; e < layer.effects.size();) {
    CPEffectEntry& entry = layer.effects[e];
    // An effect with no texture sets left is kept until it goes stale, so a material returning
    // within 10 frames finds it again.
    if (entry.useCount < 1) {
      if (entry.IsStale()) {
        CPRenderQueue::RemoveEffectEntry(layer, e);
      } else {
        ++e;
      }
      continue;
    }
    IGfxEffect* effect = entry.effect ? entry.effect->GetEffect() : nullptr;
    uint32_t passes = 0;
    // An effect that fails to begin is skipped for this frame without being stamped.
    if (!effect || GfxFailed(effect->Begin(&passes))) {
      ++e;
      continue;
    }
    entry.Stamp();
    for (size_t t = 0; t < entry.textureSets.size();) {
      CPTextureEntry& textures = entry.textureSets[t];
      CPMaterial* material = textures.material.Get();
      if (material->GetBatches().empty()) {
        if (textures.IsStale()) {
          // Dropping the set also unqueues its material and takes one use from the effect and the
          // layer, which is how an effect entry reaches zero uses.
          CPRenderQueue::RemoveTextureEntry(layer, entry, t);
        } else {
          ++t;
        }
        continue;
      }
      // The effect is given this set's textures before any of the material's batches are drawn
      // with it.
      entry.effect->SetTextures(textures.textures.Get());
      textures.Stamp();
      for (const CPIVBlock* batch : material->GetBatches()) {
        DrawBatch(*batch, *effect, passes, layer);
      }
      // The batches are drawn; the material is emptied for the next frame.
      material->ClearBlocks();
      ++t;
    }
    effect->End();
    ++e;
  }
}

void CPRender::BindBuffers(IGfxVertexBuffer* vertices, IGfxIndexBuffer* indices) {
  // Device calls are made only when the pair differs from what is bound; anything that binds other
  // buffers must clear the cache.
  if (vertices != m_boundVertices || indices != m_boundIndices) {
    m_device->SetStreamSource(vertices, 0, sizeof(CPVertex));
    m_device->SetIndices(indices);
    m_boundVertices = vertices;
    m_boundIndices = indices;
  }
}

void CPRender::DrawBatch(const CPIVBlock& batch, IGfxEffect& effect, uint32_t passes,
                         const CPRenderLayer& layer) {
  if (!batch.IsFilled()) {
    return;
  }
  if (batch.GetVertexCount() > 0) {
    // A static object left its own world matrix on the device, so the layer's (or identity) is put
    // back before dynamic geometry.
    if (m_objectTransform) {
      m_device->SetTransform(PTransform::World,
                             layer.hasWorldMatrix ? layer.worldMatrix : PMatrix());
      m_objectTransform = false;
    }
    // A pass that fails to begin is skipped without EndPass.
    for (uint32_t pass = 0; pass < passes; ++pass) {
      if (GfxFailed(effect.BeginPass(pass))) {
        continue;
      }
      for (const CPBatchRange& range : batch.GetRanges()) {
        BindBuffers(range.vertexBuffer, range.indexBuffer);
        const GfxResult hr = m_device->DrawIndexedPrimitive(
            PPrimitive::TriangleList, 0, uint32_t(range.startVertex), uint32_t(range.vertexCount),
            uint32_t(range.startIndex), uint32_t(range.indexCount / 3));
        if (GfxFailed(hr)) {
          ReportDeviceError(kSource, __LINE__, hr);
        }
      }
      effect.EndPass();
    }
  }
  if (batch.GetStaticObjects().empty()) {
    return;
  }
  for (uint32_t pass = 0; pass < passes; ++pass) {
    if (GfxFailed(effect.BeginPass(pass))) {
      continue;
    }
    for (const auto& object : batch.GetStaticObjects()) {
      if (!object) {
        continue;
      }
      const CPStaticMesh* mesh = object->GetStaticMesh();
      m_objectTransform = true;
      // The world matrix is set and the flag raised before the buffer check, so an object without
      // a vertex buffer still leaves its matrix on the device.
      m_device->SetTransform(PTransform::World, object->GetWorldMatrix());
      if (!mesh->GetVertexBuffer()) {
        continue;
      }
      BindBuffers(mesh->GetVertexBuffer(), mesh->GetIndexBuffer());
      m_device->DrawIndexedPrimitive(PPrimitive::TriangleList, 0, 0,
                                     uint32_t(mesh->GetVertexCount()), 0,
                                     uint32_t(mesh->GetTriangleCount()));
    }
    effect.EndPass();
  }
}

void CPRender::DrawFade() {
  IGfxDevice* d = m_device.get();
  // Colour and alpha both come from the vertex colour, so no texture is sampled.
  d->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  d->SetTextureStageState(0, PTextureStageState::AlphaArg2, TA_DIFFUSE);
  d->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_SELECTARG2);
  d->SetRenderState(PRenderState::ZEnable, 0);
  d->SetRenderState(PRenderState::FogEnable, 0);
  d->SetRenderState(PRenderState::Lighting, 0);
  d->SetRenderState(PRenderState::ZWriteEnable, 0);
  d->SetFVF(kScreenVertexFormat);
  d->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_SELECTARG2);
  d->SetRenderState(PRenderState::CullMode, CULL_NONE);
  d->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  d->SetRenderState(PRenderState::SrcBlend, BLEND_SRCALPHA);
  d->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  // Fade 100 gives alpha 155 over black; fade 0 gives 255, a fully black screen.
  const uint32_t alpha = uint32_t(int32_t(std::trunc(255.0f - m_fade)));
  const uint32_t color = alpha << 24;
  const float w = float(g_Settings.screenWidth);
  const float h = float(g_Settings.screenHeight);
  // The corners sit half a pixel back so the quad's edges fall on pixel edges; as a strip they
  // make two triangles.
  const CPScreenVertex quad[4] = {
      {w - 0.5f, -0.5f, 1, 1, color, 1, 0},
      {w - 0.5f, h - 0.5f, 1, 1, color, 1, 1},
      {-0.5f, -0.5f, 1, 1, color, 0, 0},
      {-0.5f, h - 0.5f, 1, 1, color, 0, 1},
  };
  d->DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad, sizeof(CPScreenVertex));
  // The states are put back to fixed values, not to what they were before.
  d->SetRenderState(PRenderState::ZEnable, 1);
  d->SetRenderState(PRenderState::FogEnable, 1);
  d->SetRenderState(PRenderState::Lighting, 1);
  d->SetRenderState(PRenderState::ZWriteEnable, 1);
  d->SetFVF(kVertexFormat);
  d->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_DISABLE);
  d->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_MODULATE);
  d->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  d->SetRenderState(PRenderState::CullMode, CULL_CCW);
}
