#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "Render/PTexture.h"
#include "Render/PVertex.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/TextureLoader.h"

namespace {

const char kSource[] = "Render\\PRender";

GfxResult DrawStrip(IGfxDevice& device, const CPScreenVertex (&quad)[4]) {
  return device.DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad, sizeof(CPScreenVertex));
}

}  // namespace

void CPRender::LoadScreenTexture(const char* path, std::unique_ptr<IGfxTexture>* texture) {
  if (*texture) {
    return;
  }
  CPFileReader reader(path, false);
  if (Failed(reader.Load())) {
    return;
  }
  std::string error;
  const GfxResult hr = CreateTextureFromFileInMemory(*m_device, reader.GetData(), reader.GetSize(),
                                                     {}, texture, &error);
  if (!GfxFailed(hr)) {
    return;
  }
  ReportDeviceError(kSource, __LINE__, hr);
  if (!error.empty()) {
    CPLog::Instance().Write(0, "%s: %s\n", path, error.c_str());
  }
  // A broken image shows as every failed texture does, and is kept in its
  // place so that the next screen neither reads nor reports it again.
  texture->reset();
  CPFileReader fallback("Data\\Textures\\error.tga", false);
  if (Succeeded(fallback.Load()) &&
      !GfxFailed(CreateTextureFromFileInMemory(*m_device, fallback.GetData(), fallback.GetSize(),
                                               {}, texture, &error))) {
    return;
  }
  texture->reset();
  m_device->CreateTexture(MakeErrorImage(1), texture);
}

void CPRender::DrawLoadingScreen(int32_t percent) {
  if (!m_device) {
    return;
  }
  LoadScreenTexture("data\\textures\\publisher.tga", &m_splash);
  LoadScreenTexture("data\\textures\\load.tga", &m_progress);
  IGfxDevice& d = *m_device;
  // The scene begins first: the device waits there for the last picture, and
  // a clear binned while that is still drawn lets the software rasteriser
  // keep the splash long after it is let go.
  d.BeginScene();
  d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  d.SetTransform(PTransform::World, PMatrix());
  d.SetTransform(PTransform::Projection, PMatrix());
  d.SetTransform(PTransform::View, PMatrix());
  d.SetTextureStageState(0, PTextureStageState::ColorOp, TOP_SELECTARG1);
  d.SetTextureStageState(0, PTextureStageState::ColorArg1, TA_TEXTURE);
  d.SetRenderState(PRenderState::ZWriteEnable, 0);
  d.SetRenderState(PRenderState::ZEnable, 0);
  d.SetRenderState(PRenderState::Lighting, 0);
  d.SetRenderState(PRenderState::CullMode, CULL_NONE);
  d.SetRenderState(PRenderState::AlphaBlendEnable, 0);
  d.SetRenderState(PRenderState::FogEnable, 0);
  d.SetFVF(kScreenVertexFormat);

  // Only the top three quarters of the splash image fill the screen.
  const float w = float(g_Settings.screenWidth);
  const float h = float(g_Settings.screenHeight);
  d.SetTexture(0, m_splash.get());
  const CPScreenVertex splash[4] = {
      {w - 0.5f, -0.5f, 1, 1, 0, 1, 0},
      {w - 0.5f, h - 0.5f, 1, 1, 0, 1, 0.75f},
      {-0.5f, -0.5f, 1, 1, 0, 0, 0},
      {-0.5f, h - 0.5f, 1, 1, 0, 0, 0.75f},
  };
  DrawStrip(d, splash);

  // The bar keeps its pixel rows and its 1024-pixel length whatever the
  // screen size.
  const float bar = float(percent) * 10.24f;
  d.SetTextureStageState(0, PTextureStageState::ColorArg1, TA_TEXTURE);
  d.SetTexture(0, m_progress.get());
  const CPScreenVertex progress[4] = {
      {bar, 758, 1, 1, 0xFFFFFFFF, 1, 0},
      {bar, 768, 1, 1, 0xFFFFFFFF, 1, 1},
      {0, 758, 1, 1, 0xFFFFFFFF, 0, 0},
      {0, 768, 1, 1, 0xFFFFFFFF, 0, 1},
  };
  // The bar seen to grow: its image drawn longer than at the previous draw.
  if (!GfxFailed(DrawStrip(d, progress)) && m_progress && m_loadingBar && bar > *m_loadingBar) {
    CPEventCounts::Count("loading.bar");
  }
  m_loadingBar = bar;
  d.EndScene();
  PresentBackBuffer();
}

void CPRender::ReleaseLoadingScreen() {
  m_splash.reset();
  m_progress.reset();
}
