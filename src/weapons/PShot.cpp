#include "weapons/PShot.h"

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PTokenizer.h"
#include "platform/Random.h"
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

float ShotRandom01() {
  return float(Rand()) / float(kRandMax);
}

PVector3 ShotRandomVector01() {
  PVector3 r;
  r.x = ShotRandom01();
  r.y = ShotRandom01();
  r.z = ShotRandom01();
  return r;
}

PVector3 ShotRandomTurnOfUp(float length) {
  const PVector3 angles = ShotRandomVector01() * (2 * kPi);
  return TurnOfUp(length, angles.x, angles.y);
}

PVector3 TurnOfUp(float length, float yaw, float pitch) {
  // The turn is Rz(roll) * Rx(pitch) * Ry(yaw), each element summing its
  // four products in order. Rz's z row is (0, 0, 1, 0), so the turn's z row
  // is Rx's weighting Ry's rows; its last row is (0, 0, 0, 1) with +0s. The
  // point's x and y (0) weigh the other rows by signed zeros, which the last
  // row's +0 turns to +0 where the z term is zero too; w is 1.
  const PMatrix x = MatrixRotationX(pitch);
  const PMatrix y = MatrixRotationY(yaw);
  float zx[4];
  for (int j = 0; j < 4; ++j) {
    zx[j] = 0.0f * x.m[0][j] + 0.0f * x.m[1][j] + 1.0f * x.m[2][j] + 0.0f * x.m[3][j];
  }
  PVector3 r;
  float* out[3] = {&r.x, &r.y, &r.z};
  for (int j = 0; j < 3; ++j) {
    const float m2 = zx[0] * y.m[0][j] + zx[1] * y.m[1][j] + zx[2] * y.m[2][j] + zx[3] * y.m[3][j];
    *out[j] = length * m2 + 0.0f;
  }
  return r;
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

void CPShot::CopyModelFile(const std::string& fileName) {
  constexpr int32_t kModelLayer = 20;
  if (CPObjectLoader* loader = GetObjectLoader()) {
    if (CPSmartPtr<CPGameObject> loaded = loader->Load(fileName, kModelLayer)) {
      CopyFrom(*loaded);
      // The loaded root is ours to delete; the copy owns copies of its tree.
      delete loaded.Get();
    }
  }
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
