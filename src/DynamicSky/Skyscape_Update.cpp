// The sky's frame: keyframe values, weather, fog, ambient and sun, the dome's
// colours, the layers and the clouds.
#include <algorithm>
#include <cmath>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/Skyscape.h"
#include "DynamicSky/SunLightTarget.h"
#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "platform/Random.h"

namespace {

// One full turn in radians, added to layer angles when the last keyframe wraps to the first.
constexpr float kTwoPi = 6.2831855f;

// Channel 0 picks x, 1 picks y and any other value picks z; the keyframe's greyChannel uses this
// to choose the channel that the overcast grey is built from.
float Component(const PVector3& colour, int channel) {
  return channel == 0 ? colour.x : channel == 1 ? colour.y : colour.z;
}

// The overcast grey of a channel value: red and green 20 below it.
PVector3 Grey(float c) {
  // Example: c = 200 gives (180, 180, 200), and c = 15 gives (0, 0, 15) because the low channels
  // stop at 0.
  const float low = std::max(c - 20.0f, 0.0f);
  return PVector3(low, low, c);
}

// 0..255; a value that is not a number (from a file's infinite values) is 0.
float Clamp255(float v) {
  // Example: 300 gives 255 and -4 gives 0; +infinity gives 255.
  return v > 0 ? std::min(v, 255.0f) : 0.0f;
}

PVector3 Clamp255(const PVector3& c) {
  return PVector3(Clamp255(c.x), Clamp255(c.y), Clamp255(c.z));
}

// The low byte of trunc(value); values that are not finite give 0.
uint32_t LowByte(float value) {
  // The bound keeps the conversion to int64_t defined. Values are truncated, then wrapped rather
  // than clamped: 300.7 becomes 300, whose low byte is 44.
  if (!std::isfinite(value) || std::abs(value) > 2e9f) {
    return 0;
  }
  return uint32_t(int64_t(value)) & 0xFFu;
}

// Packs an opaque ARGB word with alpha 0xFF. Example: (255, 128, 0) gives 0xFFFF8000.
uint32_t ColourWord(float red, float green, float blue) {
  return 0xFF000000u | (LowByte(red) << 16) | (LowByte(green) << 8) | LowByte(blue);
}

// (next - this) / duration; a span of no length (or a broken one) moves
// nothing.
float Rate(float from, float to, float duration) {
  // Example: from 10 to 40 over a duration of 30 gives 1 per unit of keyframe time.
  return duration > 0 && std::isfinite(duration) ? (to - from) / duration : 0.0f;
}

PVector3 Rate(const PVector3& from, const PVector3& to, float duration) {
  return PVector3(Rate(from.x, to.x, duration), Rate(from.y, to.y, duration),
                  Rate(from.z, to.z, duration));
}

// A negative, NaN or infinite step counts as 0, so a step never moves values backwards or makes
// them non-finite.
float SafeStep(float step) {
  return std::isfinite(step) && step > 0 ? step : 0.0f;
}

}  // namespace

// The first band colour, mixed toward its overcast grey and clamped, clears the colour target
// behind everything the sky draws afterwards.
void Skyscape::FillBackground() const {
  if (!g_Device || m_current.bandColours.empty()) {
    return;
  }
  const PVector3 horizon = Clamp255(Mix(m_current.bandColours[0], m_overcastTarget.bandColours[0]));
  g_Device->Clear(CLEAR_TARGET, ColourWord(horizon.x, horizon.y, horizon.z), 1.0f);
}

void Skyscape::DrawMirroredDome(float keyframeStep) {
  if (!g_Device) {
    return;
  }
  // z' = 2 c - z: the reflection in the plane of the rim.
  const PMatrix mirror = MatrixScaling(1, 1, -1) * MatrixTranslation(0, 0, 2 * m_domeCentre.z);
  // Draws the same uploaded dome a second time through the mirror transform instead of building
  // mirrored vertices.
  g_Device->SetTransform(PTransform::World, mirror);
  Draw(keyframeStep);
  // The identity is restored so that the layers and clouds drawn after this are not mirrored.
  g_Device->SetTransform(PTransform::World, PMatrix());
}

void Skyscape::Update(float frameTime) {
  // The keyframe clock stands still: the sky holds its start keyframe.
  Advance(frameTime * m_speed, 0.0f);
}

float Skyscape::BlendFactor() const {
  // m_blend stays within 0..transitionTime (see MoveValues), so the factor is 0..1. Example: a
  // blend of 2 with a transition of 8 gives 0.25.
  const float t = m_weatherState.transitionTime;
  return t > 0 ? m_blend / t : 0.0f;
}

PVector3 Skyscape::Mix(const PVector3& current, const PVector3& target) const {
  // When the state is not overcast the targets are ignored, so stale target values never show.
  if (m_weatherState.overcast == 0) {
    return current;
  }
  // Example: current 100, target 40 and factor 0.25 give 100 + (-60 × 0.25) = 85.
  return current + (target - current) * BlendFactor();
}

void Skyscape::MoveValues(float keyframeStep) {
  const float ks = keyframeStep;
  const float t = m_weatherState.transitionTime;
  // While fading in, the blend climbs toward the transition time; once Advance clears m_fadeIn it
  // sinks toward 0. Example: t = 8, blend 7.5 and step 1 give 8.
  m_blend = m_fadeIn ? std::min(m_blend + ks, t) : std::max(m_blend - ks, 0.0f);
  const bool overcast = m_weatherState.overcast != 0;
  const int grey = m_current.greyChannel;
  // Band colours move unclamped, because FillBackground and ColourDome clamp when they read them.
  // Each band's grey target is rebuilt from the colour that has just moved, so the target follows
  // the keyframe.
  for (size_t i = 0; i < m_current.bandColours.size(); ++i) {
    m_current.bandColours[i] += m_rates.bandColours[i] * ks;
    if (overcast) {
      m_overcastTarget.bandColours[i] = Grey(Component(m_current.bandColours[i], grey));
    }
  }
  // Member pointers let one loop step, clamp and grey these five colours alike.
  PVector3 SkyKeyframe::*const colours[] = {
      &SkyKeyframe::sunColour, &SkyKeyframe::ambientColour, &SkyKeyframe::cloudSunColour,
      &SkyKeyframe::cloudAmbientColour, &SkyKeyframe::fogColour};
  for (PVector3 SkyKeyframe::*colour : colours) {
    m_current.*colour = Clamp255(m_current.*colour + m_rates.*colour * ks);
    if (overcast) {
      m_overcastTarget.*colour = Grey(Component(m_current.*colour, grey));
    }
  }
  // These globals are set before Advance updates the cloud layers in the same frame.
  g_CloudAmbientColour = Mix(m_current.cloudAmbientColour, m_overcastTarget.cloudAmbientColour);
  g_CloudSunColour = Mix(m_current.cloudSunColour, m_overcastTarget.cloudSunColour);
  g_CloudWind = m_windDirection * m_windSpeed;
  g_SkySpeed = m_speed;
  // The dome alpha is clamped because ColourDome turns it into a byte; the angle and the fog
  // values move unclamped.
  m_current.domeAlpha = Clamp255(m_current.domeAlpha + m_rates.domeAlpha * ks);
  m_current.domeAngle += m_rates.domeAngle * ks;
  m_current.fogStart += m_rates.fogStart * ks;
  m_current.fogEnd += m_rates.fogEnd * ks;
  m_current.fogExtra += m_rates.fogExtra * ks;
  const PVector3 fog = Mix(m_current.fogColour, m_overcastTarget.fogColour);
  // SetSkyFog ignores start and end, so only the fog colour reaches the renderer.
  SetSkyFog(fog.x, fog.y, fog.z, m_current.fogStart, m_current.fogEnd);
  // Angles and scales move together, and the loop takes its count from the angles.
  for (size_t i = 0; i < m_current.layerAngles.size(); ++i) {
    m_current.layerAngles[i] += m_rates.layerAngles[i] * ks;
    m_current.layerScales[i] += m_rates.layerScales[i] * ks;
  }
}

// Returns true only when the vertices were rewritten; Advance re-uploads the dome only then.
bool Skyscape::ColourDome() {
  const int bands = m_bandCount;
  // Example: 32 slices give 9 rows of 33 vertices, so m_source must hold at least 297 vertices.
  const int rows = m_slices / 4 + 1;
  const size_t ringSize = size_t(m_slices) + 1;
  // With fewer than two bands there is no gradient. The size check keeps every row written below
  // inside m_source.
  if (bands < 2 || m_rowsPerBand < 1 || m_source.size() < size_t(rows) * ringSize) {
    return false;
  }
  m_working.resize(size_t(bands));
  m_bandSteps.resize(size_t(bands));
  for (int i = 0; i < bands; ++i) {
    m_working[size_t(i)] =
        Mix(m_current.bandColours[size_t(i)], m_overcastTarget.bandColours[size_t(i)]);
  }
  const PVector3 sun = Vec3Normalize(g_SunPosition);
  // The float is truncated into the top byte. Example: 200.9 gives 0xC8000000.
  const uint32_t alpha = uint32_t(Clamp255(m_current.domeAlpha)) << 24;
  // Between keyframes the sky often stands still: colouring and uploading
  // the same dome again would change nothing on screen.
  const auto same = [](const PVector3& a, const PVector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  // The cache matches only when the alpha, the sun direction and every mixed band are equal to the
  // last colouring. The four-iterator std::equal also fails when the band count changed.
  if (m_domeColoured && alpha == m_colouredAlpha && same(sun, m_colouredSun) &&
      std::equal(m_working.begin(), m_working.end(), m_colouredBands.begin(), m_colouredBands.end(),
                 same)) {
    return false;
  }
  // The inputs are saved here because m_working is stepped in place while the rows are painted.
  m_colouredBands = m_working;
  m_colouredSun = sun;
  m_colouredAlpha = alpha;
  m_domeColoured = true;
  // Each step spreads the gap to the next band over m_rowsPerBand rows. Example: from (0,0,100) to
  // (0,0,160) over 4 rows gives a step of (0,0,15).
  for (int i = 0; i + 1 < bands; ++i) {
    m_bandSteps[size_t(i)] =
        (m_working[size_t(i) + 1] - m_working[size_t(i)]) * (1.0f / float(m_rowsPerBand));
  }
  for (int i = 0; i + 1 < bands; ++i) {
    const int first = i * m_rowsPerBand;
    // Band i paints rows i·r to (i+1)·r - 1, and the last pair takes one more row, capped at rows.
    // Example: 3 bands, r = 4 and 9 rows give band 0 rows 0–3 and band 1 rows 4–8.
    const int last = std::min((i + 1) * m_rowsPerBand + (i + 2 == bands ? 1 : 0), rows);
    PVector3& colour = m_working[size_t(i)];
    for (int row = first; row < last; ++row) {
      // The colour steps before its row is painted, so the example rows get 115, 130, 145 and 160.
      colour = Clamp255(colour + m_bandSteps[size_t(i)]);
      CPVertex* v = &m_source[size_t(row) * ringSize];
      for (size_t n = 0; n < ringSize; ++n, ++v) {
        // Vertices whose normal faces against the sun direction gain up to 56 on every channel. A
        // dot product of -1 gives 56; a dot product of 0 or above gives none.
        const float glow =
            std::min(255.0f, 56.0f * std::max(0.0f, -Vec3Dot(sun, PVector3(v->nx, v->ny, v->nz))));
        const uint32_t red = uint32_t(Clamp255(colour.x + glow));
        const uint32_t green = uint32_t(Clamp255(colour.y + glow));
        const uint32_t blue = uint32_t(Clamp255(colour.z + glow));
        // The same layout as ColourWord, but the alpha comes from the dome.
        v->diffuse = alpha | (red << 16) | (green << 8) | blue;
      }
    }
  }
  return true;
}

void Skyscape::DrawLayers(float keyframeStep) {
  const float t = m_weatherState.transitionTime;
  const float factor = t > 0 ? m_blend / t : 0.0f;
  // When overcast, layer 0 fades to alpha 55 at full blend and the other layers fade to 0.
  // Example: a factor of 0.5 gives 155 and 127.
  const int alpha0 = int(Clamp255(255.0f - factor * 200.0f));
  const int alpha1 = int(Clamp255(255.0f - factor * 255.0f));
  const bool overcast = m_weatherState.overcast != 0;
  for (size_t i = 0; i < m_skyLayers.size(); ++i) {
    SkyLayer& layer = *m_skyLayers[i];
    // Layer i takes angle i and scale i of the current keyframe.
    layer.SetKeyframeAngle(m_current.layerAngles[i]);
    layer.SetKeyframeScale(m_current.layerScales[i]);
    if (overcast) {
      layer.SetAlpha(i == 0 ? alpha0 : alpha1);
    }
    if (i == 0) {
      // The first layer serves as the sun. Its position sets g_SunPosition, which ColourDome reads
      // on the next Advance, since ColourDome runs before this. The light shines along the negated
      // position.
      g_SunPosition = layer.GetPosition() * 100.0f;
      // Scales 0..255 colour values to 0..1 for the light.
      const PVector3 sun = Mix(m_current.sunColour, m_overcastTarget.sunColour) * (1.0f / 255.0f);
      SetSunLight(-layer.GetPosition(), PVector4(sun.x, sun.y, sun.z, 1));
    }
    layer.Draw(keyframeStep);
  }
  if (m_skyLayers.empty()) {
    // No sun layer submits the sun: the frame's other lights still go on the
    // device.
    if (CPRender* render = GetRender()) {
      render->ApplyLights();
    }
  }
}

void Skyscape::Advance(float weatherStep, float keyframeStep) {
  if (m_keyframes.empty()) {
    return;
  }
  // Both steps are sanitised once here, and the rest of the frame uses these copies.
  const float ws = SafeStep(weatherStep);
  const float ks = SafeStep(keyframeStep);
  // Moving the values first lets the background, dome, fog and ambient of this frame use the new
  // values.
  MoveValues(ks);
  FillBackground();
  const bool recoloured = ColourDome();
  m_timeInKeyframe += ks;
  m_weatherClock += ws;
  const PVector3 ambient = Mix(m_current.ambientColour, m_overcastTarget.ambientColour);
  SetSkyAmbient(ambient.x, ambient.y, ambient.z);

  // The dome is drawn with the plain effect, then mirrored, then the layers; depth is cleared so
  // the clouds are not hidden by sky geometry; finally the dome is drawn again with the light
  // effect.
  SetSecondEffect(false);
  // Without buffers (no device when the dome was built) the upload is tried
  // again.
  if (recoloured || !GetVertexBuffer()) {
    SetGeometry(m_source, m_indices, false);
  }
  Draw(ks);
  DrawMirroredDome(ks);
  DrawLayers(ks);
  ClearSkyDepth();

  // The quads are rebuilt every frame: each active layer adds its own, then all are sorted and
  // drawn in one call.
  m_volumeCloud.Clear();
  for (CloudLayer* layer : m_activeCloudLayers) {
    layer->Update(ws, m_volumeCloud);
  }
  m_volumeCloud.Draw(ws);
  // Finished layers are dropped only after drawing, so a layer that finishes this frame still
  // shows in it.
  std::erase_if(m_activeCloudLayers, [](CloudLayer* layer) { return layer->IsFinished(); });

  SetSecondEffect(true);
  Draw(ks);

  // The keyframe ends only once its time exceeds the duration. The index wraps to 0, and
  // BeginKeyframe resets the current values and rates.
  if (m_timeInKeyframe > m_keyframes[size_t(m_keyframeIndex)].duration) {
    m_timeInKeyframe = 0;
    m_keyframeIndex = m_keyframeIndex + 1 >= int(m_keyframes.size()) ? 0 : m_keyframeIndex + 1;
    BeginKeyframe();
  }
  // Within the last transitionTime before the weather changes, fading in stops, so MoveValues runs
  // the overcast blend back down.
  if (m_weatherClock > m_weatherDuration) {
    ChooseWeatherState();
  } else if (m_weatherDuration - m_weatherClock <= m_weatherState.transitionTime) {
    m_fadeIn = false;
  }
}

void Skyscape::ChooseWeatherState() {
  const std::vector<WeatherState>& states = m_weatherList.GetStates();
  const unsigned count = unsigned(states.size());
  int chosen = -1;
  // Another state is drawn until one is accepted; with no other state, or
  // none accepted after many draws, the state in force stays.
  for (int draw = 0; count >= 2 && chosen < 0 && draw < kMaxWeatherDraws; ++draw) {
    // The index comes from Rand modulo the count, and the state in force is skipped.
    const int index = int(unsigned(Rand()) % count);
    if (index == m_weatherIndex) {
      continue;
    }
    // q takes hundredths from 0.00 to 0.99, and the state is accepted when q does not exceed its
    // probability. Example: a probability of 0.3 accepts about three draws in ten.
    const float q = float(Rand() % 100) * 0.01f;
    if (q > states[size_t(index)].probability) {
      continue;
    }
    chosen = index;
  }
  if (chosen >= 0) {
    m_weatherIndex = chosen;
    m_weatherState = states[size_t(chosen)];
    EnterWeatherState();
  }
  // The clock restarts whether or not the state changed, so a failed choice waits a full new
  // duration.
  m_weatherClock = 0;
  m_weatherDuration = NewWeatherDuration();
}

void Skyscape::BeginKeyframe() {
  const int count = int(m_keyframes.size());
  if (m_keyframeIndex < 0 || m_keyframeIndex >= count) {
    return;
  }
  const int k = m_keyframeIndex;
  // The next keyframe wraps to 0 after the last. With a single keyframe, from and to are the same,
  // so every rate is 0.
  const int n = k + 1 > count - 1 ? 0 : k + 1;
  const SkyKeyframe& from = m_keyframes[size_t(k)];
  const SkyKeyframe& to = m_keyframes[size_t(n)];
  const float d = from.duration;
  // The grey targets start as copies of the keyframe and are rebuilt by MoveValues.
  m_current = from;
  m_overcastTarget = from;
  // Only elements of m_rates are written here, so its vectors must already be as long as the
  // keyframe's.
  for (size_t i = 0; i < from.bandColours.size(); ++i) {
    m_rates.bandColours[i] = Rate(from.bandColours[i], to.bandColours[i], d);
  }
  m_rates.domeAngle = Rate(from.domeAngle, to.domeAngle, d);
  m_rates.domeAlpha = Rate(from.domeAlpha, to.domeAlpha, d);
  m_rates.fogStart = Rate(from.fogStart, to.fogStart, d);
  m_rates.fogEnd = Rate(from.fogEnd, to.fogEnd, d);
  m_rates.fogExtra = Rate(from.fogExtra, to.fogExtra, d);
  for (size_t i = 0; i < from.layerAngles.size(); ++i) {
    m_rates.layerScales[i] = Rate(from.layerScales[i], to.layerScales[i], d);
    // Across the wrap to the first keyframe the angles keep turning one way.
    const float turn = k == count - 1 ? kTwoPi : 0.0f;
    m_rates.layerAngles[i] = Rate(from.layerAngles[i], to.layerAngles[i] + turn, d);
  }
  m_rates.sunColour = Rate(from.sunColour, to.sunColour, d);
  m_rates.ambientColour = Rate(from.ambientColour, to.ambientColour, d);
  m_rates.cloudSunColour = Rate(from.cloudSunColour, to.cloudSunColour, d);
  m_rates.cloudAmbientColour = Rate(from.cloudAmbientColour, to.cloudAmbientColour, d);
  m_rates.fogColour = Rate(from.fogColour, to.fogColour, d);
  // Effect selection and, when the flag is 1, the switch to the next texture happen once, at the
  // start of a keyframe.
  for (size_t i = 0; i < m_skyLayers.size(); ++i) {
    m_skyLayers[i]->SelectEffect(m_current.layerEffects[i]);
    if (m_current.layerNextTexture[i] == 1) {
      m_skyLayers[i]->NextTexture();
    }
  }
}

void Skyscape::EnterWeatherState() {
  m_blend = 0;
  m_fadeIn = true;
  // Previous is the newest active layer, which is index 1 when two are active. With two active,
  // the older layer is dropped.
  CloudLayer* previous = nullptr;
  if (m_activeCloudLayers.size() >= 2) {
    previous = m_activeCloudLayers[1];
    m_activeCloudLayers.clear();
  } else if (!m_activeCloudLayers.empty()) {
    previous = m_activeCloudLayers[0];
  }
  CloudLayer* next = GetCloudLayer(m_weatherState.cloudLayer);
  // When there is no new layer, or it is the same one, only the previous layer is kept.
  if (!next || next == previous) {
    m_activeCloudLayers.clear();
    if (previous) {
      m_activeCloudLayers.push_back(previous);
    }
    return;
  }
  m_activeCloudLayers.clear();
  if (previous) {
    // The outgoing layer is deactivated but stays listed, so it keeps updating until it reports
    // itself finished. The new layer is pushed after it, so the newest is always last.
    previous->SetActive(false, false);
    m_activeCloudLayers.push_back(previous);
  }
  next->SetFinished(false);
  for (CloudDesc* cloud : next->GetCloudList()) {
    // Clouds are re-centred on the layer origin plus their base offset before the layer is
    // activated.
    cloud->SetCentre(next->GetOrigin() + cloud->GetBaseOffset());
  }
  next->SetActive(true, true);
  m_activeCloudLayers.push_back(next);
}

void SetSkyAmbient(float red, float green, float blue) {
  if (CPRender* render = GetRender()) {
    // 0.003921569 is 1/255, so 255 maps to 1.0.
    render->SetAmbient(ColourWord(red, green, blue), red * 0.003921569f, green * 0.003921569f,
                       blue * 0.003921569f);
  }
}

void SetSkyFog(float red, float green, float blue, float /*start*/, float /*end*/) {
  const uint32_t colour = ColourWord(red, green, blue);
  if (CPRender* render = GetRender()) {
    // The same word goes to both the renderer's fog colour and the device's fog render state.
    render->SetFogColor(colour);
  }
  if (g_Device) {
    g_Device->SetRenderState(PRenderState::FogColor, colour);
  }
}

void SetSunLight(const PVector3& direction, const PVector4& colour) {
  g_SunLight.type = LIGHT_DIRECTIONAL;
  g_SunLight.direction = Vec3Normalize(direction);
  const auto level = [](float value) {
    // The value is rounded to a byte and then divided by 256. Example: 1.0 gives 255/256 ≈ 0.996,
    // 0.5 gives 128/256 = 0.5, and NaN gives 0.
    const int byte = value >= 1.0f ? 255 : !(value > 0.0f) ? 0 : int(value * 255.0f + 0.5f);
    return float(byte) / 256.0f;
  };
  const PColorValue c{level(colour.x), level(colour.y), level(colour.z), 1.0f};
  g_SunLight.diffuse = c;
  g_SunLight.specular = c;
  CPRender* render = GetRender();
  if (!render) {
    return;
  }
  // A registered target receives the light and submits it. Without one, g_SunLight is appended if
  // the list has room, and is left out when the list is full.
  if (CPSunLightTarget* target = GetSunLightTarget()) {
    PLight& light = target->GetSunLight();
    light.direction = g_SunLight.direction;
    light.diffuse = c;
    light.specular = c;
    target->SubmitSunLight();
  } else if (render->GetLightCount() < CPRender::kMaxLights) {
    render->GetLights()[size_t(render->GetLightCount())] = g_SunLight;
    render->SetLightCount(render->GetLightCount() + 1);
  }
  render->ApplyLights();
}

void ClearSkyDepth() {
  if (g_Device) {
    // Clears only depth, to 1.0, leaving colour untouched.
    g_Device->Clear(CLEAR_ZBUFFER, 0, 1.0f);
  }
}
