#include "weapons/PShot.h"

#include <cmath>

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PTokenizer.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PObjectLoader.h"

PQuaternion ShotOrientation(const PVector3& direction) {
  const PVector3 n = Vec3Normalize(direction);
  const PVector3 axis(n.z, 0, -n.x);
  // Along y the axis vanishes: -y needs no turn, +y half a turn about z.
  if (Vec3LengthSq(axis) < 1e-12f) {
    return n.y > 0 ? QuaternionRotationAxis(PVector3(0, 0, 1), kPi) : PQuaternion(0, 0, 0, 1);
  }
  return QuaternionRotationAxis(axis, -SafeAcos(-n.y));
}

PVector3 ShotRandomTurnOfUp(float length) {
  const PVector3 angles = ShotRandomVector01() * (2 * kPi);
  return TurnOfUp(length, angles.x, angles.y);
}

PVector3 TurnOfUp(float length, float yaw, float pitch) {
  // The turn is Rz(roll) * Rx(pitch) * Ry(yaw), each element summing its
  // four products in order. Rz's z row is (0, 0, 1, 0), so the turn's z row
  // is Rx's weighting Ry's rows: (+0, -sin p, cos p, +0) times Ry, where a
  // product of a zero is a signed zero and a sum holding a term other than
  // zero is that term. So each coordinate is one product, or a zero, which
  // the point's w of 1 times the last row's +0 turns to +0.
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  return PVector3(length * (cp * sy) + 0.0f, length * -sp + 0.0f, length * (cp * cy) + 0.0f);
}

std::vector<std::array<float, 4>> ShotAtlasFrames(int32_t columns, int32_t rows) {
  std::vector<std::array<float, 4>> frames;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      const float u = float(column) / float(columns);
      const float v = float(row) / float(rows);
      frames.push_back({u, v, u + 1.0f / float(columns), v + 1.0f / float(rows)});
    }
  }
  return frames;
}

void SubmitShotLight(const PLight& light) {
  CPRender* render = GetRender();
  if (render && render->GetLightCount() < CPRender::kMaxLights) {
    render->GetLights()[size_t(render->GetLightCount())] = light;
    render->SetLightCount(render->GetLightCount() + 1);
  }
}

CPShot::CPShot(const std::string& prototypeName)
    : CPGameObject("CPShot"), m_prototypeName(prototypeName) {
  SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(this));
  SetStatic(false);
}

CPShot::CPShot(const std::string& prototypeName, WithoutVisual)
    : CPGameObject("CPShot"), m_prototypeName(prototypeName) {
  SetStatic(false);
}

bool CPShot::SetParams(CPShotParamReader& params) {
  const std::vector<std::string> parts = SplitFields(params.Last(), ",");
  m_soundFile = parts.empty() ? std::string() : parts[0];
  const std::string mode = parts.size() > 1 ? parts[1] : std::string();
  if (m_soundFile.empty()) {
    params.Fail("the launch sound (last parameter) is empty; \"none\" for no sound");
  }
  m_sound2D = false;
  m_launchSound = nullptr;
  if (!params.IsGood() || m_soundFile == "none") {
    return params.IsGood();
  }
  m_sound2D = mode == "2d";
  m_launchSound = GetShotSound(m_soundFile, !m_sound2D);
  return true;
}

void CPShot::Launch(const PVector3& position, const PVector3& direction, float value,
                    CPSmartPtr<CPGameObject>, int32_t) {
  m_value = value;
  m_launchPosition = position;
  m_launchDirection = direction;
  SetOrientation(ShotOrientation(direction));
  if (CNSound* sound = m_launchSound.Get()) {
    if (!m_sound2D) {
      CNSound::SetPosition(sound, position, PVector3());
    }
    sound->Stop();
    sound->Rewind();
    sound->Play(0, 0);
  }
}

void CPShot::CopySoundTo(CPShot& clone) const {
  clone.m_launchSound = m_launchSound;
  clone.m_soundFile = m_soundFile;
  clone.m_sound2D = m_sound2D;
  clone.m_kindWord = m_kindWord;
}

void CPShot::CountEvent(const char* what) const {
  CPEventCounts::Count(what, m_kindWord);
}

void CPShot::CopyModel(const std::string& name) {
  CopyModelFile(name + ".rdf");
}

bool CPShot::CopyModelFile(const std::string& fileName) {
  constexpr int32_t kModelLayer = 20;
  if (CPObjectLoader* loader = GetObjectLoader()) {
    if (CPSmartPtr<CPGameObject> loaded = loader->Load(fileName, kModelLayer)) {
      CopyFrom(*loaded);
      // The loaded root is ours to delete; the copy owns copies of its tree.
      delete loaded.Get();
      return true;
    }
  }
  return false;
}

void CPShot::MakeWorldQuad(int32_t order, const std::string& effect, const std::string& texture,
                           const float (&uv)[4][2]) {
  auto* quad = new CPRenderObject(nullptr);
  if (CPMaterialManager* materials = GetMaterialManager()) {
    quad->SetMaterial(materials->GetMaterial(order, effect, {texture}));
  }
  quad->GetIndices() = {0, 1, 2, 0, 2, 3};
  std::vector<CPVertex>& vertices = quad->GetLocalVertices();
  vertices.resize(4);
  for (size_t i = 0; i < 4; ++i) {
    vertices[i].diffuse = 0xFFFFFFFF;
    vertices[i].tu0 = uv[i][0];
    vertices[i].tv0 = uv[i][1];
  }
  quad->GetWorldVertices() = vertices;
  SetRenderObject(RENDERKIND_OBJECT, quad);
}

std::span<CPVertex> CPShot::GetWorldQuad() const {
  CPRenderObject* quad = GetMesh();
  if (!quad || quad->ReadLocalVertices().size() != 4 || quad->GetWorldVertices().size() != 4) {
    return {};
  }
  return quad->GetWorldVertices();
}
