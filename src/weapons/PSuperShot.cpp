/*
 * Flashes the whole screen for the super weapon. SetParams reads the flash sound and builds one
 * screen-sized quad. Launch restarts the flash, plays the sound and sends the script message. Each
 * Update then steps a rising, holding, falling and done state machine on the shared time and
 * brightness, and recolours the quad. Only Launch zeroes the time and brightness, so Update relies
 * on it having run first.
 */
#include "weapons/PSuperShot.h"

#include <algorithm>

#include "Render/PMaterial.h"
#include "Render/PRenderObject.h"
#include "Sound/NAudio.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "weapons/PShotParams.h"

namespace {

// At 1000 a second, full brightness would take 0.255 s, so the 0.2 s end of rising comes first:
// brightness is about 200 then and jumps to 255. Falling at 255 a second from 1 s reaches 0 close
// to the 2 s end.
constexpr float kRiseRate = 1000;  // brightness per second
constexpr float kFallRate = 255;
constexpr float kRiseEnd = 0.2f;
constexpr float kHoldEnd = 1.0f;
constexpr float kFallEnd = 2.0f;

}  // namespace

CPRenderObject* CPSuperShot::GetQuad() const {
  return dynamic_cast<CPRenderObject*>(GetRenderObject());
}

bool CPSuperShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(2);
  m_flashSound = params.Text(0, "flash sound");
  if (!params.IsGood()) {
    return false;
  }
  // The quad is built only after the flash sound has been read without error.
  MakeQuad();
  return CPShot::SetParams(params);
}

void CPSuperShot::MakeQuad() {
  auto* quad = new CPRenderObject(nullptr);
  if (CPMaterialManager* materials = GetMaterialManager()) {
    quad->SetMaterial(materials->GetMaterial(kOrder, "super.fx", {}));
  }
  // Two triangles, 0-1-2 and 0-2-3, that share the diagonal from corner 0 to corner 2.
  quad->GetIndices() = {0, 1, 2, 0, 2, 3};
  // The screen's corners in pixels.
  const auto width = float(g_Settings.screenWidth);
  const auto height = float(g_Settings.screenHeight);
  const float corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  std::vector<CPVertex>& vertices = quad->GetLocalVertices();
  vertices.resize(4);
  for (size_t i = 0; i < 4; ++i) {
    vertices[i].x = corners[i][0];
    vertices[i].y = corners[i][1];
  }
  quad->GetWorldVertices() = vertices;
  SetRenderObject(RENDERKIND_OBJECT, quad);
}

CPSmartPtr<CPShot> CPSuperShot::Clone() {
  auto* clone = new CPSuperShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  if (CPRenderObject* quad = clone->GetQuad()) {
    quad->SetOwner(nullptr);
  }
  clone->m_flashSound = m_flashSound;
  return clone;
}

void CPSuperShot::Colour() {
  CPRenderObject* quad = GetQuad();
  if (!quad) {
    return;
  }
  // The brightness is clamped, cut to an integer and copied into red, green and blue: 127.6 gives
  // 127 and the colour 0xFF7F7F7F.
  const auto level = uint32_t(std::clamp(m_brightness, 0.0f, 255.0f));
  const uint32_t colour = 0xFF000000u | level << 16 | level << 8 | level;
  for (CPVertex& vertex : quad->GetLocalVertices()) {
    vertex.diffuse = colour;
  }
  quad->GetWorldVertices() = quad->GetLocalVertices();
}

void CPSuperShot::Launch(const PVector3& position, const PVector3& direction, float value,
                         CPSmartPtr<CPGameObject>, int32_t extra) {
  CPShot::Launch(position, direction, value, {}, extra);
  m_time = 0;
  m_state = kRising;
  m_brightness = 0;
  Colour();
  if (CNAudio* audio = CNAudio::Instance()) {
    if (CPSmartPtr<CNSound> sound = audio->GetSound(m_flashSound)) {
      // Stopping and rewinding first makes a relaunch restart the sound from its beginning.
      sound->Stop();
      sound->Rewind();
      sound->Play(0, 0);
    }
  }
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup("main", "say_super", "");
  }
}

bool CPSuperShot::Update() {
  // The time grows in every state, so the hold and fall ends are measured from the launch.
  m_time += g_FrameTime;
  bool finished = false;
  switch (m_state) {
    case kRising:
      m_brightness += kRiseRate * g_FrameTime;
      if (m_brightness >= 255 || m_time >= kRiseEnd) {
        m_brightness = 255;
        m_state = kHolding;
        // The screen goes white only through a quad the renderer can draw.
        if (const CPRenderObject* quad = GetQuad(); quad && quad->GetMaterial()) {
          CountEvent("struck");
        }
      }
      break;
    case kHolding:
      if (m_time >= kHoldEnd) {
        m_state = kFalling;
      }
      break;
    case kFalling:
      m_brightness -= kFallRate * g_FrameTime;
      if (m_brightness <= 0 || m_time >= kFallEnd) {
        m_brightness = 0;
        m_state = kDone;
        finished = true;
      }
      break;
    case kDone:
      break;
  }
  Colour();
  // Only the update that finishes the fall returns false.
  return !finished;
}
