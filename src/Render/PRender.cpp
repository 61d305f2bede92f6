/*
 * Brings up and tears down the renderer's graphics device and sets its fixed-pipeline defaults.
 * Start creates the system and device from the screen settings, publishes the device in g_Device,
 * then sets states, the shadow material, the loading screen, the optional blur grid and bloom.
 * ResetDevice tells device objects of the loss, resets with the kept present parameters and
 * restores states and bloom targets; in full screen, CreateDevice picks the formats that
 * EnumVideoModes lists.
 */
#include "Render/PRender.h"

#include <algorithm>
#include <cmath>

#include "Render/PDevice.h"
#include "Render/PDeviceObject.h"
#include "Render/PMaterial.h"
#include "Render/PRenderBlock.h"
#include "Render/PStaticMesh.h"
#include "Render/PVertex.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PKernel.h"
#include "engine/PLog.h"

namespace {

const char kSource[] = "Render\\PRender";

// The full-screen sizes the mode list keeps.
constexpr int32_t kModeSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

}  // namespace

CPRender* CPRender::s_instance = nullptr;
CPSkyFactory CPRender::s_skyFactory = nullptr;

CPRender::CPRender() {
  SetPriority(kDefaultTaskPriority);
  s_instance = this;
}

CPRender::~CPRender() {
  Stop();
  // Stop runs here too, and the instance pointer is cleared only if no other renderer has replaced
  // it.
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool CPRender::Start() {
  // Each failure past this point calls SetStarted(false) before returning false, and a device
  // failure also releases the graphics system.
  if (!CPTask::Start()) {
    return false;
  }
  CPLog::Instance().Write(0, "Инициализация рендеринга");
  m_system = CreateGfxSystem();
  if (!m_system) {
    SetStarted(false);
    return false;
  }
  const GfxResult hr = CreateDevice();
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    if (!GfxLastError().empty()) {
      CPLog::Instance().Write(0, "%s\n", GfxLastError().c_str());
    }
    m_system.reset();
    SetStarted(false);
    return false;
  }
  // The effects and textures made from here on are made on this device.
  g_Device = m_device.get();
  StartFrame();
  // Read before SetDefaultStates, whose SetSamplerFilter passes it to the samplers when
  // anisotropic filtering is on.
  m_maxAnisotropy = m_system->GetMaxAnisotropy();
  SetDefaultStates();
  if (CPMaterialManager* materials = GetMaterialManager()) {
    m_shadowMaterial = materials->GetMaterial(16, "shad2.fx", {});
  }
  DrawLoadingScreen(0);
  if (g_Settings.blur != 0) {
    BuildBlurGrid();
  }
  m_bloom.Init(m_device.get());
  return true;
}

GfxResult CPRender::CreateDevice() {
  m_present = PPresentParameters();
  m_present.enableAutoDepthStencil = true;
  m_present.autoDepthStencilFormat = FMT_D16;
  m_present.backBufferCount = 1;
  m_present.swapEffectDiscard = true;
  m_present.presentImmediately = true;
  // Settings of 0 or below give a 1-pixel back buffer rather than a zero or wrapped size; for
  // example a width of -5 becomes 1.
  m_present.backBufferWidth = uint32_t(std::max(1, g_Settings.screenWidth));
  m_present.backBufferHeight = uint32_t(std::max(1, g_Settings.screenHeight));
  m_present.deviceWindow = GetKernel() ? GetKernel()->GetWindow() : nullptr;
  // Windowed mode returns here with the formats untouched, and EnumVideoModes returns at once
  // because windowed is set.
  if (g_Settings.fullScreen == 0) {
    m_present.windowed = true;
    m_present.backBufferFormat = FMT_A8R8G8B8;
    EnumVideoModes();
    return m_system->CreateDevice(m_present, &m_device);
  }
  m_format16 = FMT_UNKNOWN;
  // The first supported candidate in each list wins; the 32-bit list prefers the format with
  // alpha.
  for (PFormat candidate : {FMT_A1R5G5B5}) {
    if (m_system->CheckDeviceType(candidate, false)) {
      m_format16 = candidate;
      break;
    }
  }
  m_format32 = FMT_UNKNOWN;
  for (PFormat candidate : {FMT_A8R8G8B8, FMT_X8R8G8B8}) {
    if (m_system->CheckDeviceType(candidate, false)) {
      m_format32 = candidate;
      break;
    }
  }
  // With no 32-bit format the 16-bit one stands in; if neither is supported both stay FMT_UNKNOWN.
  if (m_format32 == FMT_UNKNOWN) {
    m_format32 = m_format16;
  }
  // The one 16-bit candidate has an alpha bit and is never a display format,
  // so a 16-bit request takes the 32-bit format rather than failing.
  if (m_format16 == FMT_UNKNOWN) {
    m_format16 = m_format32;
  }
  EnumVideoModes();
  g_DXT5Supported = m_system->CheckTextureFormat(m_format32, FMT_DXT5);
  m_present.windowed = false;
  // Only a screenBPP of exactly 16 takes the 16-bit format; 24, 32 or any other value takes the
  // 32-bit one.
  m_present.backBufferFormat = g_Settings.screenBPP == 16 ? m_format16 : m_format32;
  m_present.discardDepthStencil = true;
  m_present.fullScreenRefreshRate = 0;
  const GfxResult hr = m_system->CreateDevice(m_present, &m_device);
  if (GfxFailed(hr)) {
    return hr;
  }
  m_device->SetRenderState(PRenderState::MultisampleAntialias, 0);
  return hr;
}

void CPRender::EnumVideoModes() {
  if (m_present.windowed) {
    return;
  }
  m_videoModes.clear();
  // When the 16-bit format fell back to the 32-bit one, the same format is enumerated twice and
  // the find below drops the repeats.
  for (PFormat format : {m_format16, m_format32}) {
    if (format == FMT_UNKNOWN) {
      continue;
    }
    for (const PDisplayMode& mode : m_system->EnumAdapterModes(format)) {
      bool listedSize = false;
      // A mode is kept only at one of the four listed sizes, so 1024x768 passes and 1152x864 does
      // not; modes differing only in refresh rate give one record.
      for (const auto& size : kModeSizes) {
        listedSize =
            listedSize || (int32_t(mode.width) == size[0] && int32_t(mode.height) == size[1]);
      }
      const CPVideoMode record{int32_t(mode.height), int32_t(mode.width), format};
      if (listedSize &&
          std::find(m_videoModes.begin(), m_videoModes.end(), record) == m_videoModes.end()) {
        m_videoModes.push_back(record);
      }
    }
  }
  CPLog::Instance().Write(0, "\nДоступные видеорежимы");
  for (const CPVideoMode& mode : m_videoModes) {
    // The format's own depth: a 16-bit request may have taken the 32-bit format.
    CPLog::Instance().Write(0, "%dx%dx%d", mode.width, mode.height,
                            mode.format == FMT_A8R8G8B8 || mode.format == FMT_X8R8G8B8 ? 32 : 16);
  }
  CPLog::Instance().Write(0, "\n");
}

void CPRender::SetDefaultStates() {
  IGfxDevice* d = m_device.get();
  if (!d) {
    return;
  }
  d->SetTransform(PTransform::View,
                  MatrixLookAtLH(PVector3(0, 0, 14.5f), PVector3(0, 0, 0), PVector3(0, 0, 1)));
  d->SetTransform(PTransform::Projection,
                  MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f));
  d->SetRenderState(PRenderState::SpecularEnable, 0);
  d->SetRenderState(PRenderState::Lighting, 1);
  d->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  d->SetRenderState(PRenderState::ZEnable, 1);
  d->SetRenderState(PRenderState::ZWriteEnable, 1);
  d->SetRenderState(PRenderState::SrcBlend, BLEND_SRCALPHA);
  d->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  SetSamplerFilter();
  d->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_MODULATE);
  d->SetTextureStageState(0, PTextureStageState::ColorArg1, TA_TEXTURE);
  d->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  d->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_DISABLE);
  d->SetTextureStageState(0, PTextureStageState::AlphaArg1, TA_TEXTURE);
  d->SetTextureStageState(0, PTextureStageState::AlphaArg2, TA_DIFFUSE);
  d->SetSamplerState(0, PSamplerState::AddressU, TADDRESS_WRAP);
  d->SetSamplerState(0, PSamplerState::AddressV, TADDRESS_WRAP);
  d->SetRenderState(PRenderState::ZFunc, CMP_LESSEQUAL);
  d->SetRenderState(PRenderState::DitherEnable, 0);
  d->SetRenderState(PRenderState::Clipping, 1);
  d->SetRenderState(PRenderState::CullMode, CULL_CCW);
  d->SetRenderState(PRenderState::Ambient, m_ambientColor);
  d->SetFVF(kVertexFormat);
  // Stage 1 stays disabled; its arguments take its texture with the result of stage 0, and its
  // sampler clamps instead of wrapping.
  d->SetTextureStageState(1, PTextureStageState::ColorOp, TOP_DISABLE);
  d->SetTextureStageState(1, PTextureStageState::AlphaOp, TOP_DISABLE);
  d->SetTextureStageState(1, PTextureStageState::ColorArg1, TA_TEXTURE);
  d->SetTextureStageState(1, PTextureStageState::ColorArg2, TA_CURRENT);
  d->SetTextureStageState(1, PTextureStageState::AlphaArg1, TA_TEXTURE);
  d->SetTextureStageState(1, PTextureStageState::AlphaArg2, TA_CURRENT);
  d->SetSamplerState(1, PSamplerState::AddressU, TADDRESS_CLAMP);
  d->SetSamplerState(1, PSamplerState::AddressV, TADDRESS_CLAMP);
  d->SetTextureStageState(2, PTextureStageState::ColorOp, TOP_DISABLE);
  d->SetTextureStageState(2, PTextureStageState::AlphaOp, TOP_DISABLE);
  // A white diffuse and ambient material with faint specular, and the material sources below make
  // lighting read these colours rather than vertex colours.
  PMaterial material;
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {1, 1, 1, 1};
  material.specular = {0.3f, 0.3f, 0.3f, 1};
  material.power = 10;
  d->SetMaterial(material);
  d->SetRenderState(PRenderState::DiffuseMaterialSource, MCS_MATERIAL);
  d->SetRenderState(PRenderState::SpecularMaterialSource, MCS_MATERIAL);
  d->SetRenderState(PRenderState::AmbientMaterialSource, MCS_MATERIAL);
  // Linear vertex fog from 50 to 692 units; FloatToState passes the floats as render-state words.
  d->SetRenderState(PRenderState::FogEnable, 1);
  d->SetRenderState(PRenderState::FogVertexMode, FOG_LINEAR);
  d->SetRenderState(PRenderState::FogDensity, FloatToState(0.0f));
  d->SetRenderState(PRenderState::FogStart, FloatToState(50.0f));
  d->SetRenderState(PRenderState::FogEnd, FloatToState(692.0f));
  d->SetRenderState(PRenderState::FogColor, m_fogColor);
  SetScreenCamera();
}

void CPRender::SetSamplerFilter() {
  IGfxDevice* d = m_device.get();
  if (!d) {
    return;
  }
  for (uint32_t sampler = 0; sampler < 2; ++sampler) {
    // Any aniso setting above 0 turns on anisotropic min and mag filtering at the device's
    // maximum, not at the setting's value.
    if (g_Settings.aniso > 0) {
      d->SetSamplerState(sampler, PSamplerState::MinFilter, TEXF_ANISOTROPIC);
      d->SetSamplerState(sampler, PSamplerState::MagFilter, TEXF_ANISOTROPIC);
      d->SetSamplerState(sampler, PSamplerState::MipFilter, TEXF_LINEAR);
      d->SetSamplerState(sampler, PSamplerState::MaxAnisotropy, m_maxAnisotropy);
    } else {
      d->SetSamplerState(sampler, PSamplerState::MinFilter, TEXF_LINEAR);
      d->SetSamplerState(sampler, PSamplerState::MagFilter, TEXF_LINEAR);
      d->SetSamplerState(sampler, PSamplerState::MipFilter, TEXF_LINEAR);
    }
  }
}

void CPRender::ResetDevice() {
  // Device objects are told the device is lost, and bloom targets released, before Reset; this
  // runs even with no device.
  CPDeviceObject::NotifyLostDevice();
  m_bloom.ReleaseTargets();
  if (!m_device) {
    return;
  }
  const GfxResult hr = m_device->Reset(m_present);
  // On a failed reset the device objects are not told of a reset, and the frame is ended.
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    EndFrame();
    return;
  }
  CPDeviceObject::NotifyResetDevice();
  // States and bloom targets are rebuilt only after a successful reset, and only then is the reset
  // counted.
  SetDefaultStates();
  m_bloom.CreateTargets(m_device.get());
  CPEventCounts::Count("device.reset");
}

void CPRender::Stop() {
  // Teardown releases the device before the graphics system that created it, and g_Device is
  // cleared only if it still names this device.
  CPTask::Stop();
  m_sky.reset();
  m_bloom.Shutdown();
  if (g_Device == m_device.get()) {
    g_Device = nullptr;
  }
  ReleaseLoadingScreen();
  m_device.reset();
  m_system.reset();
}

void CPRender::BuildBlurGrid() {
  m_blurGrid.clear();
  const float width = float(g_Settings.screenWidth);
  const float height = float(g_Settings.screenHeight);
  const PVector2 centre(width / 2, height / 2);
  for (int j = 0; j < kBlurGridSize; ++j) {
    for (int i = 0; i < kBlurGridSize; ++i) {
      CPBlurPoint point;
      // Columns sit at quarter widths with 0.5 subtracted at i=0 and i=4: at width 800, i=0 gives
      // -0.5, i=2 gives 400 and i=4 gives 799.5.
      point.position.x = float(i) * width / 4 - (i == 0 || i == 4 ? 0.5f : 0.0f);
      point.position.y = float(j) * height / 4 - (j == 0 || j == 4 ? 0.5f : 0.0f);
      const float dx = point.position.x - centre.x;
      const float dy = point.position.y - centre.y;
      const float length = std::sqrt(dx * dx + dy * dy);
      // The point on the centre, such as i=2, j=2 at 800x600, has length 0 and gets a zero
      // direction instead of a division by zero.
      point.direction = length > 0 ? PVector2(dx / length, dy / length) : PVector2();
      m_blurGrid.push_back(point);
    }
  }
  m_blurAmount = 0.0f;
}
