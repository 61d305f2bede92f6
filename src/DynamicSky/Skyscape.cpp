// The sky's description file, its loading and the dome geometry.
#include "DynamicSky/Skyscape.h"

#include <climits>
#include <cmath>

#include "DynamicSky/SkyTextFile.h"
#include "Render/PRender.h"
#include "engine/PLog.h"
#include "platform/Random.h"

namespace {

// Degrees to radians: π / 180.
constexpr float kDegrees = 0.017453292f;
// Lines of a keyframe block besides its band colours and layer groups.
constexpr int kKeyframeLines = 13;
// One layer group inside a keyframe: angle, effect, scale and next-texture flag, each on its own
// line.
constexpr int kLayerGroupLines = 4;
// Lines of a sky-layer block besides its texture names.
constexpr int kSkyLayerLines = 5;

// The rotation that turns +Z onto the unit axis.
PMatrix TurnZOnto(const PVector3& axis) {
  const PVector3 z(0, 0, 1);
  if (axis.x == 0 && axis.y == 0 && axis.z < 0) {
    return MatrixRotationX(kPi);
  }
  return SkyRotation(Vec3Cross(z, axis), ClampedAcos(Vec3Dot(z, axis)));
}

}  // namespace

Skyscape::Skyscape() = default;

Skyscape::~Skyscape() = default;

// Only an unreadable file is logged here; Read logs malformed content itself.
bool Skyscape::Load(const std::string& name) {
  SkyTextFile file;
  if (!file.Load(name)) {
    CPLog::Instance().Write(0, "Sky file \"%s\" cannot be read\n", name.c_str());
    return false;
  }
  return Read(file);
}

bool Skyscape::Read(SkyTextFile& file) {
  const std::string& name = file.GetName();
  int start = 0;
  if (!ReadDome(file, &start)) {
    return false;
  }
  // After the dome lines come the keyframe, sky-layer and cloud-layer counts, the two layer
  // effects and the weather list's name, in this order.
  const int keyframeCount = file.Integer();
  const int layerCount = file.Integer();
  const std::string effect0 = file.Name();
  const std::string effect1 = file.Name();
  const int cloudLayerCount = file.Integer();
  const std::string weatherName = file.Name();
  if (file.Failed()) {
    return file.ReportFault();
  }
  if (layerCount < 0 || layerCount > kMaxSkyLayers) {
    return ReportMalformed(name, "sky layer count");
  }
  if (cloudLayerCount < 0 || cloudLayerCount > kMaxCloudLayers) {
    return ReportMalformed(name, "cloud layer count");
  }
  // The lines of one keyframe: 13 fixed lines, one per band colour and four per sky layer. For
  // example, 3 bands and 2 layers give 13 + 3 + 8 = 24.
  const size_t keyframeLines = size_t(kKeyframeLines + m_bandCount + kLayerGroupLines * layerCount);
  // Each sky layer takes its 5 lines plus at least one texture name, and each cloud layer takes
  // one name line.
  const size_t fixedLines =
      size_t(kSkyLayerLines + 1) * size_t(layerCount) + size_t(cloudLayerCount);
  // The whole rest of the file is checked before any keyframe is read, so a large count cannot
  // make the loop run past the file. The layer and band counts are already bounded, which keeps
  // these products in range.
  if (keyframeCount < 1 || keyframeCount > kMaxKeyframes ||
      size_t(keyframeCount) * keyframeLines + fixedLines > file.LinesLeft()) {
    return ReportMalformed(name, "keyframe count");
  }
  // A start keyframe outside the keyframes read falls back to 0.
  m_keyframeIndex = start >= 0 && start < keyframeCount ? start : 0;
  for (int k = 0; k < keyframeCount; ++k) {
    SkyKeyframe keyframe;
    if (!ReadKeyframe(file, layerCount, &keyframe)) {
      return false;
    }
    m_keyframes.push_back(std::move(keyframe));
  }
  for (int l = 0; l < layerCount; ++l) {
    if (!ReadSkyLayer(file, effect0, effect1)) {
      return false;
    }
  }
  if (!ReadCloudLayers(file, cloudLayerCount) || !ReadWeather(weatherName)) {
    return false;
  }
  // The weather starts only after ReadWeather has checked that every state's cloud layer exists.
  // m_rates starts as a copy of the first keyframe before BeginKeyframe runs.
  StartWeather();
  m_rates = m_keyframes[0];
  BeginKeyframe();
  LoadLightEffect("data/effects/skyscape_light.fx");
  return true;
}

bool Skyscape::ReadDome(SkyTextFile& file, int* start) {
  const std::string& name = file.GetName();
  m_speed = file.Number();
  *start = file.Integer();
  const float radius = file.Number();
  const float verticalScale = file.Number();
  const int slices = file.Integer();
  const PVector3 centre = file.Vector();
  if (file.Failed()) {
    return file.ReportFault();
  }
  // Below 4, slices / 4 is 0, which leaves one ring and no triangles; the upper bound keeps the
  // dome's vertex indices within 16 bits.
  if (slices < 4 || slices > kMaxSlices) {
    return ReportMalformed(name, "dome slices");
  }
  BuildDome(radius, slices, centre, verticalScale);
  LoadTexture(file.Name());
  LoadEffect(file.Name());
  m_bandCount = file.Integer();
  if (file.Failed()) {
    return file.ReportFault();
  }
  // Bounded before 4 N - 4 is formed: the dome needs a row per band.
  if (m_bandCount < 2 || m_bandCount > slices / 4 + 1) {
    return ReportMalformed(name, "band count");
  }
  // The slices are shared among the band transitions: 32 slices and 3 bands give 32 / (12 - 4) = 4
  // rows per band. The bounds above keep the divisor at least 4 and the quotient at least 1.
  m_rowsPerBand = slices / (4 * m_bandCount - 4);
  return true;
}

bool Skyscape::ReadCloudLayers(SkyTextFile& file, int count) {
  for (int c = 0; c < count; ++c) {
    const std::string layerName = file.Name();
    auto layer = std::make_unique<CloudLayer>();
    if (!layer->Load(layerName)) {
      return false;
    }
    // A repeated name replaces the layer loaded earlier under that key.
    m_cloudLayers[layerName] = std::move(layer);
  }
  return true;
}

bool Skyscape::ReadWeather(const std::string& weatherName) {
  if (!m_weatherList.Load(weatherName)) {
    return false;
  }
  // StartWeather reads state 0, so an empty list is refused here.
  if (m_weatherList.GetStates().empty()) {
    return ReportMalformed(weatherName, "no weather state");
  }
  for (const WeatherState& state : m_weatherList.GetStates()) {
    if (!GetCloudLayer(state.cloudLayer)) {
      return ReportMalformed(weatherName, "a state names no cloud layer of the sky");
    }
  }
  return true;
}

void Skyscape::StartWeather() {
  // Index 0 exists and its cloud layer was found, because ReadWeather refused empty lists and
  // unknown layers; so first is not null.
  m_weatherState = m_weatherList.GetStates()[0];
  m_weatherIndex = 0;
  m_weatherClock = 0;
  m_blend = 0;
  m_fadeIn = true;
  CloudLayer* first = GetCloudLayer(m_weatherState.cloudLayer);
  m_activeCloudLayers = {first};
  first->SetFinished(false);
  // This must come after m_weatherState is copied, because the duration is drawn from that state's
  // base and spread.
  m_weatherDuration = NewWeatherDuration();
}

bool Skyscape::ReadKeyframe(SkyTextFile& file, int layerCount, SkyKeyframe* keyframe) {
  SkyKeyframe& k = *keyframe;
  // A duration of 0 or less is kept: such a keyframe moves nothing and is
  // left after one step.
  k.duration = file.Number();
  k.domeAlpha = file.Number();
  k.domeAngle = file.Number() * kDegrees;
  const int grey = file.Integer();
  if (file.Failed()) {
    return file.ReportFault();
  }
  if (grey < 1 || grey > 3) {
    return ReportMalformed(file.GetName(), "grey channel");
  }
  // Stored counting from 0 so it indexes red, green, blue; a file value of 2 becomes 1, green.
  k.greyChannel = grey - 1;
  for (int b = 0; b < m_bandCount; ++b) {
    k.bandColours.push_back(file.Vector());
  }
  k.sunColour = file.Vector();
  k.ambientColour = file.Vector();
  k.cloudSunColour = file.Vector();
  k.cloudAmbientColour = file.Vector();
  k.fogColour = file.Vector();
  k.fogStart = file.Number();
  k.fogEnd = file.Number();
  k.fogExtra = file.Number();
  k.doubleFlag = file.Integer();
  // A non-zero flag doubles only the sun and ambient colours, not the cloud or fog ones; a sun of
  // (200, 100, 50) becomes (400, 200, 100).
  if (k.doubleFlag != 0) {
    k.sunColour *= 2;
    k.ambientColour *= 2;
  }
  for (int l = 0; l < layerCount; ++l) {
    k.layerAngles.push_back(file.Number() * kDegrees);
    const int effect = file.Integer();
    // This is checked before the index test, so a value that failed to read, now 0, is reported as
    // a fault instead of being taken as effect 0.
    if (file.Failed()) {
      return file.ReportFault();
    }
    if (effect != 0 && effect != 1) {
      return ReportMalformed(file.GetName(), "layer effect index");
    }
    k.layerEffects.push_back(effect);
    k.layerScales.push_back(file.Number());
    k.layerNextTexture.push_back(file.Integer());
  }
  return !file.Failed() || file.ReportFault();
}

bool Skyscape::ReadSkyLayer(SkyTextFile& file, const std::string& effect0,
                            const std::string& effect1) {
  auto layer = std::make_unique<SkyLayer>();
  layer->SetEffectNames(effect0, effect1);
  const PVector3 axis = Vec3Normalize(file.Vector());
  layer->SetAxis(axis);
  // Turns +Z onto the orbit axis; Draw combines it with the rotation about that same axis.
  layer->SetBaseOrientation(TurnZOnto(axis));
  const float halfSize = file.Number();
  layer->SetDistance(file.Number());
  layer->SetAngle(file.Number() * kDegrees);
  if (file.Failed()) {
    return file.ReportFault();
  }
  int textureCount = 0;
  // One line must remain for each texture name; a count of 0 is refused as well, because BuildQuad
  // loads a texture by name.
  if (!file.TakeCount(1, kMaxTextures, &textureCount) || textureCount < 1) {
    return ReportMalformed(file.GetName(), "layer texture count");
  }
  for (int t = 0; t < textureCount; ++t) {
    layer->AddTexture(file.Name());
  }
  layer->BuildQuad(halfSize);
  m_skyLayers.push_back(std::move(layer));
  return true;
}

void Skyscape::BuildDome(float radius, int slices, const PVector3& centre, float verticalScale) {
  m_domeRadius = radius;
  m_slices = slices;
  m_domeColoured = false;
  m_domeCentre = centre;
  m_domeVerticalScale = verticalScale;
  // Read has already bounded slices. For a direct call, this leaves the parameters stored but
  // builds no geometry.
  if (slices <= 0 || slices > kMaxSlices) {
    return;
  }
  // The angle between slices: 32 slices give 11.25 degrees.
  const float step = (360.0f / float(slices)) * kDegrees;
  // A quarter of the slices at that step spans 90 degrees, from horizon to zenith: 32 slices give
  // 9 rings, with phi falling from 90 to 0 degrees.
  const int rings = slices / 4 + 1;
  std::vector<CPVertex> vertices;
  vertices.reserve(size_t(rings) * size_t(slices + 1));
  for (int e = 0; e < rings; ++e) {
    const float phi = 1.5707964f - float(e) * step;
    for (int i = 0; i <= slices; ++i) {
      const float theta = float(i) * step;
      CPVertex v;
      v.x = std::cos(theta) * radius * std::sin(phi) + centre.x;
      v.y = std::sin(theta) * radius * std::sin(phi) + centre.y;
      // Z is the dome's vertical axis and the only one scaled by verticalScale.
      v.z = std::cos(phi) * verticalScale * radius + centre.z;
      // Normals point from the vertex towards the world origin, not towards the dome's centre.
      const PVector3 normal = Vec3Normalize(PVector3(-v.x, -v.y, -v.z));
      v.nx = normal.x;
      v.ny = normal.y;
      v.nz = normal.z;
      v.diffuse = 0x80FFFFFFu;
      // u wraps the texture twice around the dome. v rises by 1.5 / rings per ring, so 9 rings
      // reach 1.5 × 8 / 9 ≈ 1.33 at the zenith.
      v.tu0 = 2.0f * float(i) / float(slices);
      v.tv0 = 1.5f * float(e) / float(rings);
      vertices.push_back(v);
    }
  }
  std::vector<uint16_t> indices;
  // Two triangles join each ring to the next. Rows are slices + 1 long because the seam vertex
  // appears twice, each copy with its own u.
  for (int i = 0; i < slices / 4; ++i) {
    for (int j = 0; j < slices; ++j) {
      const int a = j + i * (slices + 1);
      const int b = a + slices + 1;
      for (int index : {a, b, b + 1, a, b + 1, a + 1}) {
        // The largest index, 10250 at 200 slices, fits in 16 bits.
        indices.push_back(uint16_t(index));
      }
    }
  }
  SetGeometry(vertices, indices, false);
}

CloudLayer* Skyscape::GetCloudLayer(const std::string& name) const {
  const auto it = m_cloudLayers.find(name);
  // A name with no loaded layer gives null, which ReadWeather uses to refuse such states.
  return it == m_cloudLayers.end() ? nullptr : it->second.get();
}

float Skyscape::NewWeatherDuration() const {
  const float base = m_weatherState.baseDuration;
  const float spread = m_weatherState.spread;
  // The random part counts tenths of a second. Base 30 and spread 0.5 give a range of 300, so
  // extra runs from 0 to 29.9 and the duration from 15 to 44.9.
  const float range = 20.0f * base * spread;
  // A range below 1 (a spread of 0: a fixed duration) adds no random part.
  float extra = 0;
  if (range >= 1.0f) {
    // Very large ranges are capped at INT_MAX before conversion to int.
    const int modulus = range < float(INT_MAX) ? int(range) : INT_MAX;
    extra = 0.1f * float(Rand() % modulus);
  }
  return base - base * spread + extra;
}

void RegisterDynamicSky() {
  // Each call of the factory makes a new Skyscape, which the caller then loads.
  CPRender::SetSkyFactory([]() -> std::unique_ptr<CPSky> { return std::make_unique<Skyscape>(); });
}
