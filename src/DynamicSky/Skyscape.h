// The level's time-of-day sky: a coloured dome, sky layers orbiting on it
// (sun, stars), drifting volume clouds in cloud layers that change with random
// weather states, and the scene's fog colour, ambient colour and sun light,
// all from the keyframes of its description "Data\Clouds\skyscape<N>.txt".
//
// The renderer makes it through the factory RegisterDynamicSky installs
// (CPRender::LoadSky), loads it once and calls Update inside every frame; it
// draws directly on g_Device. The keyframe clock does not advance in the game
// (Update holds the start keyframe; only the weather and the clouds run);
// Advance takes both steps for the tools and tests that move it. Main thread
// only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DynamicSky/CloudLayer.h"
#include "DynamicSky/SkyLayer.h"
#include "DynamicSky/VolumeCloud.h"
#include "DynamicSky/WeatherList.h"
#include "Render/PSky.h"

class SkyTextFile;

// Colours are red, green, blue in x, y, z, channels 0..255.
struct SkyKeyframe {
  std::vector<PVector3> bandColours;  // horizon band first
  float duration = 0;                 // seconds
  float domeAngle = 0;                // radians
  float domeAlpha = 0;                // 0..255
  std::vector<float> layerAngles;     // radians, one per sky layer
  std::vector<float> layerScales;
  std::vector<int32_t> layerEffects;      // 0 or 1
  std::vector<int32_t> layerNextTexture;  // 1: step the layer's texture
  PVector3 ambientColour;
  PVector3 sunColour;
  PVector3 cloudAmbientColour;
  PVector3 cloudSunColour;
  PVector3 fogColour;
  float fogStart = 0;
  float fogEnd = 0;
  float fogExtra = 0;
  int32_t doubleFlag = 0;
  int32_t greyChannel = 0;  // 0..2: red, green, blue
};

class Skyscape : public VertexObject, public CPSky {
 public:
  static constexpr int kMaxSlices = 200;
  static constexpr int kMaxKeyframes = 1000;
  static constexpr int kMaxSkyLayers = 100;
  static constexpr int kMaxCloudLayers = 100;
  static constexpr int kMaxTextures = 100;
  // Draws of the weather switch before it keeps the state in force.
  static constexpr int kMaxWeatherDraws = 1000;

  Skyscape();
  ~Skyscape() override;

  // Reads "Data\Clouds\<name>", its weather list, its cloud layers, textures
  // and effects. False, with a log line, when a file is missing or malformed
  // (a value that does not read, a count beyond its file, fewer than 2 bands
  // or 1 keyframe, slices outside 4..200 or too few for the bands, a grey
  // channel outside 1..3, a layer effect index outside 0..1, a layer without
  // textures, no weather state, a state naming no loaded cloud layer).
  bool Load(const std::string& name) override;
  // The same from a description already read.
  bool Read(SkyTextFile& file);
  // Builds the dome: slices / 4 + 1 rings of slices + 1 vertices from the
  // horizon to the zenith.
  void BuildDome(float radius, int slices, const PVector3& centre, float verticalScale);

  // One frame: Advance(frameTime x speed, 0).
  void Update(float frameTime) override;
  // The frame's work with a weather step (seconds x speed) and a keyframe
  // step (seconds); steps that are negative or not finite count as 0. The
  // sky paints the whole background: the horizon's colour, then the dome and
  // its reflection below the rim, its layers and the clouds.
  void Advance(float weatherStep, float keyframeStep);
  // Current values and overcast target from the keyframe at the keyframe
  // index, rates towards the next one, the layers' effects and textures.
  void BeginKeyframe();
  // Applies the weather state just copied into the sky: cross-fades from the
  // layer in force to the state's cloud layer.
  void EnterWeatherState();

  const std::vector<SkyKeyframe>& GetKeyframes() const { return m_keyframes; }
  const SkyKeyframe& GetCurrent() const { return m_current; }
  const SkyKeyframe& GetRates() const { return m_rates; }
  int GetKeyframeIndex() const { return m_keyframeIndex; }
  float GetTimeInKeyframe() const { return m_timeInKeyframe; }
  float GetSpeed() const { return m_speed; }
  int GetBandCount() const { return m_bandCount; }
  int GetRowsPerBand() const { return m_rowsPerBand; }
  int GetSlices() const { return m_slices; }
  const std::vector<std::unique_ptr<SkyLayer>>& GetSkyLayers() const { return m_skyLayers; }
  CloudLayer* GetCloudLayer(const std::string& name) const;
  const std::vector<CloudLayer*>& GetActiveCloudLayers() const { return m_activeCloudLayers; }
  const WeatherList& GetWeatherList() const { return m_weatherList; }
  int GetWeatherIndex() const { return m_weatherIndex; }
  const WeatherState& GetWeatherState() const { return m_weatherState; }
  float GetWeatherClock() const { return m_weatherClock; }
  float GetWeatherDuration() const { return m_weatherDuration; }
  bool GetFadeIn() const { return m_fadeIn; }
  VolumeCloud& GetVolumeCloud() { return m_volumeCloud; }

 private:
  // Read's steps, in the file's order. The dome's line and its band count;
  // `start` takes the keyframe to start from.
  bool ReadDome(SkyTextFile& file, int* start);
  // The named cloud layers, each loaded from its own file.
  bool ReadCloudLayers(SkyTextFile& file, int count);
  // The weather list, each of its states naming a cloud layer of the sky.
  bool ReadWeather(const std::string& weatherName);
  // The first weather state, fading in.
  void StartWeather();
  bool ReadKeyframe(SkyTextFile& file, int layerCount, SkyKeyframe* keyframe);
  bool ReadSkyLayer(SkyTextFile& file, const std::string& effect0, const std::string& effect1);
  float NewWeatherDuration() const;
  void ChooseWeatherState();
  // mix(a, b) of the overcast rule.
  PVector3 Mix(const PVector3& current, const PVector3& target) const;
  float BlendFactor() const;
  void MoveValues(float keyframeStep);
  // The dome reaches only a little below the horizon: below its rim and
  // beyond the scenery the background takes the horizon band's colour, never
  // what the back buffer held from an earlier frame or the loading screen.
  void FillBackground() const;
  // The dome drawn again, reflected in the plane of its rim: below the
  // horizon, where the scenery ends short of the rim, the sky's colours go
  // on from the rim without an edge.
  void DrawMirroredDome(float keyframeStep);
  // False when the colours come from the same bands, sun and alpha as the
  // last time: the dome's vertices already hold them.
  bool ColourDome();
  void DrawLayers(float keyframeStep);

  float m_domeRadius = 0;
  int m_slices = 0;
  float m_domeVerticalScale = 0;
  PVector3 m_domeCentre;
  std::vector<SkyKeyframe> m_keyframes;
  int m_bandCount = 0;
  int m_rowsPerBand = 0;
  SkyKeyframe m_rates;
  SkyKeyframe m_current;
  SkyKeyframe m_overcastTarget;
  int m_keyframeIndex = 0;
  float m_timeInKeyframe = 0;
  float m_speed = 4.0f;
  std::vector<std::unique_ptr<SkyLayer>> m_skyLayers;
  std::map<std::string, std::unique_ptr<CloudLayer>> m_cloudLayers;
  WeatherList m_weatherList;
  WeatherState m_weatherState;
  float m_weatherClock = 0;
  float m_weatherDuration = 0;
  int m_weatherIndex = 0;
  float m_blend = 0;
  bool m_fadeIn = false;
  PVector3 m_windDirection{1, 1, 0};
  float m_windSpeed = 5.0f;
  std::vector<CloudLayer*> m_activeCloudLayers;
  VolumeCloud m_volumeCloud;
  // Band colours of the dome this frame, reused.
  std::vector<PVector3> m_bandSteps;
  std::vector<PVector3> m_working;
  // What the dome's vertices were last coloured from.
  std::vector<PVector3> m_colouredBands;
  PVector3 m_colouredSun;
  uint32_t m_colouredAlpha = 0;
  bool m_domeColoured = false;
};

// The scene's ambient colour, channels 0..255 (each taken modulo 256).
void SetSkyAmbient(float red, float green, float blue);
// The fog colour, channels 0..255, stored in the renderer and set on the
// device; the fog range stays the renderer's.
void SetSkyFog(float red, float green, float blue, float start, float end);
// The sun light (g_SunLight) along `direction` with the colour (0..1 each);
// the sun light target, when there is one, takes the same direction and
// colours and submits its light, else g_SunLight goes to the renderer's
// light list; the list's lights then go on the device.
void SetSunLight(const PVector3& direction, const PVector4& colour);
// Clears the device's depth buffer to 1.
void ClearSkyDepth();

// Installs the factory CPRender::LoadSky makes Skyscape objects with. Called
// once by the shell at start-up.
void RegisterDynamicSky();
