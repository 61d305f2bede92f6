// The frame's lights, the ambient colour, the sky, screen projection and the cache of
// shared static meshes.
#include <algorithm>
#include <cstdio>

#include "Render/PRender.h"
#include "Render/PStaticMesh.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"

void CPRender::ApplyLights() {
  if (m_device) {
    for (int32_t i = 0; i < m_lightCount; ++i) {
      m_device->SetLight(uint32_t(i), m_lights[size_t(i)]);
      if (m_lights[size_t(i)].type == LIGHT_DIRECTIONAL) {
        m_mainLight = m_lights[size_t(i)];
      }
      m_device->LightEnable(uint32_t(i), true);
    }
    for (int32_t i = std::max(m_lightCount, 0); i < kMaxLights; ++i) {
      m_device->LightEnable(uint32_t(i), false);
    }
  }
  m_lightCount = 0;
}

void CPRender::SetAmbient(uint32_t color, float red, float green, float blue) {
  m_ambientColor = color;
  m_ambient = PVector4(red, green, blue, 1.0f);
  if (m_device) {
    m_device->SetRenderState(PRenderState::Ambient, color);
  }
}

PVector3 CPRender::WorldToScreen(const PVector3& point) const {
  const PVector4 p = Vec3Transform(point, m_skyViewProjection);
  // A point in the plane of the eye has no projection: it is sent far off
  // the screen on its side rather than dividing by zero.
  const float w = p.w != 0.0f ? p.w : 1e-6f;
  const float width = float(g_Settings.screenWidth);
  const float height = float(g_Settings.screenHeight);
  return PVector3((p.x / w + 1.0f) * width / 2.0f, height / 2.0f - (p.y / w) * height / 2.0f, 0);
}

CPStaticMesh* CPRender::GetStaticMesh(const std::string& name, const CPVertex* vertices,
                                      const uint16_t* indices, int vertexCount, int indexCount) {
  std::string key = name;
  ToLower(key);
  auto& mesh = m_staticMeshes[key];
  if (!mesh) {
    mesh = std::make_unique<CPStaticMesh>(vertices, vertexCount, indices, indexCount);
  }
  return mesh.get();
}

void CPRender::LoadSky(int32_t number) {
  m_sky.reset();
  if (!s_skyFactory) {
    return;
  }
  std::unique_ptr<CPSky> sky = s_skyFactory();
  char name[32];
  std::snprintf(name, sizeof(name), "skyscape%d.txt", number);
  if (sky && sky->Load(name)) {
    m_sky = std::move(sky);
  }
}
