// Writes the demo's sounds and music under a game directory:
//   <game>/Data/Sounds/tone.wav    a short beep (mono, 16-bit)
//   <game>/Data/Sounds/noise.wav   a decaying noise burst (mono, 8-bit)
//   <game>/Data/Sounds/engine.wav  an engine hum that loops without a seam
//   <game>/Data/Sounds/gaz_3110_main_main.wav the demo car's engine (the same hum)
//   <game>/Data/Sounds/cheer.wav   a stunt's cheer, a rising arpeggio
//   <game>/Data/Sounds/nitro.wav   the nitro's roar, noise rising in pitch
//   <game>/Data/Sounds/<car>_main.wav, _c, _d, _d_unlimited, _over, _zadniy
//                                  a computer car's engine sounds, for each of
//                                  the six car models: its own hum at four
//                                  speeds, a knocking one and a reverse whine
//   <game>/Data/Sounds/car_brake.wav, vizg.wav  brakes and a tyre squeal,
//                                  which every computer car loads
//   <game>/Data/Music/demo.ogg     an eight-second tune (Ogg Vorbis, stereo)
// The sound table that names them is the text source data/Sounds/Sounds.dat.
//
//   make_demo_sounds <game directory>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "sounds/WaveWriter.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;

std::vector<float> Tone(uint32_t rate) {
  const uint32_t frames = rate / 2;
  std::vector<float> values(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float envelope = std::min(1.0f, t * 200.0f) * std::exp(-6.0f * t);
    values[i] = 0.7f * envelope * std::sin(kTwoPi * 880.0f * t);
  }
  return values;
}

std::vector<float> NoiseBurst(uint32_t rate) {
  SRand(7);
  const uint32_t frames = rate * 2 / 5;
  std::vector<float> values(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float noise = static_cast<float>(Rand()) / kRandMax * 2.0f - 1.0f;
    values[i] = 0.8f * std::exp(-9.0f * t) * noise;
  }
  return values;
}

// Whole cycles of every partial fit the length, so the loop point is seamless:
// one second, the base a whole number of hertz.
std::vector<float> EngineHum(uint32_t rate, int base = 55) {
  const uint32_t frames = rate;
  std::vector<float> values(frames);
  const float partials[][2] = {{1, 0.45f}, {2, 0.25f}, {3, 0.15f}, {4, 0.1f}, {6, 0.05f}};
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    float value = 0;
    for (const auto& partial : partials) {
      value += partial[1] * std::sin(kTwoPi * partial[0] * float(base) * t);
    }
    // A slow throb of 4 Hz, also a whole number of cycles.
    values[i] = value * (0.8f + 0.2f * std::sin(kTwoPi * 4.0f * t));
  }
  return values;
}

// A quick rising major arpeggio: the crowd's cheer for a stunt.
std::vector<float> Cheer(uint32_t rate) {
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  const uint32_t noteFrames = rate / 10;
  std::vector<float> values(noteFrames * 4);
  for (uint32_t i = 0; i < values.size(); ++i) {
    const float t = static_cast<float>(i % noteFrames) / rate;
    const float envelope = std::min(1.0f, t * 300.0f) * std::exp(-12.0f * t);
    values[i] = 0.6f * envelope * std::sin(kTwoPi * notes[i / noteFrames] * t);
  }
  return values;
}

// The nitro's roar: noise whose smoothing opens up, so it rises in pitch.
std::vector<float> NitroWhoosh(uint32_t rate) {
  SRand(11);
  const uint32_t frames = rate * 3 / 4;
  std::vector<float> values(frames);
  float smooth = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / frames;
    const float noise = static_cast<float>(Rand()) / kRandMax * 2.0f - 1.0f;
    smooth += (noise - smooth) * (0.05f + 0.5f * t);
    values[i] = 0.9f * std::sin(3.14159265f * t) * smooth;
  }
  return values;
}

// A knocking engine: the hum cut by short bursts of noise four times a second.
std::vector<float> EngineKnock(uint32_t rate, int base) {
  SRand(uint32_t(base));
  std::vector<float> values = EngineHum(rate, base);
  for (uint32_t i = 0; i < values.size(); ++i) {
    const float beat = static_cast<float>(i % (rate / 4)) / rate;
    const float noise = static_cast<float>(Rand()) / kRandMax * 2.0f - 1.0f;
    values[i] = 0.6f * values[i] + 0.4f * std::exp(-40.0f * beat) * noise;
  }
  return values;
}

// A whine that rises and falls: a gear box driven backwards, a tyre's squeal.
std::vector<float> Whine(uint32_t rate, float low, float high, float seconds) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  std::vector<float> values(frames);
  float phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / frames;
    phase += kTwoPi * (low + (high - low) * std::sin(3.14159265f * t)) / rate;
    values[i] =
        0.5f * std::min(1.0f, 20.0f * t) * std::min(1.0f, 20.0f * (1 - t)) * std::sin(phase);
  }
  return values;
}

// Brakes: noise smoothed down to a low rumble that fades.
std::vector<float> BrakeRumble(uint32_t rate) {
  SRand(5);
  const uint32_t frames = rate / 2;
  std::vector<float> values(frames);
  float smooth = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float noise = static_cast<float>(Rand()) / kRandMax * 2.0f - 1.0f;
    smooth += (noise - smooth) * 0.08f;
    values[i] = 2.0f * std::exp(-4.0f * t) * smooth;
  }
  return values;
}

// Four bars of arpeggiated chords over a bass line, interleaved stereo.
std::vector<float> Tune(uint32_t rate) {
  const float chords[4][3] = {
      {261.63f, 329.63f, 392.00f},  // C
      {220.00f, 261.63f, 329.63f},  // Am
      {174.61f, 220.00f, 261.63f},  // F
      {196.00f, 246.94f, 293.66f},  // G
  };
  const float noteSeconds = 0.25f;
  const uint32_t noteFrames = static_cast<uint32_t>(noteSeconds * rate);
  const uint32_t frames = noteFrames * 32;
  std::vector<float> values(static_cast<size_t>(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t note = i / noteFrames;
    const float* chord = chords[note / 8];
    const float t = static_cast<float>(i % noteFrames) / rate;
    const float envelope = std::min(1.0f, t * 100.0f) * std::exp(-5.0f * t);
    const float lead = 0.3f * envelope * std::sin(kTwoPi * chord[note % 3] * 2.0f * t);
    const float time = static_cast<float>(i) / rate;
    const float bass = 0.25f * std::sin(kTwoPi * chord[0] / 2.0f * time);
    // The lead moves between the speakers, the bass stays in the middle.
    const float pan = 0.5f + 0.4f * std::sin(kTwoPi * 0.25f * time);
    values[2 * static_cast<size_t>(i)] = bass + lead * (1.0f - pan);
    values[2 * static_cast<size_t>(i) + 1] = bass + lead * pan;
  }
  return values;
}

bool WriteWave(const std::filesystem::path& path, uint32_t rate, uint16_t bits,
               const std::vector<float>& values) {
  if (!WriteFileBytes(path.string(), BuildPcmWave(1, rate, bits, EncodePcm(values, bits)))) {
    std::fprintf(stderr, "make_demo_sounds: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

// The eight sounds a computer car loads (the two shared ones apart): each
// model its own engine pitch.
bool WriteCarSounds(const std::filesystem::path& sounds) {
  const struct {
    const char* key;
    int base;
  } kCars[] = {{"audi_tt", 62},          {"bmw", 58},     {"gaz_3110_main", 55}, {"uaz", 48},
               {"volswagen_toureg", 52}, {"zil_130_", 40}};
  bool ok = true;
  for (const auto& car : kCars) {
    const std::string key = car.key;
    // The player's car plays the demo's own engine sound under the same name.
    if (key != "gaz_3110_main") {
      ok = ok && WriteWave(sounds / (key + "_main.wav"), 11025, 8, EngineHum(11025, car.base));
    }
    ok = ok && WriteWave(sounds / (key + "_c.wav"), 11025, 8, EngineHum(11025, car.base * 3 / 2)) &&
         WriteWave(sounds / (key + "_d.wav"), 11025, 8, EngineHum(11025, car.base * 2)) &&
         WriteWave(sounds / (key + "_d_unlimited.wav"), 11025, 8,
                   EngineHum(11025, car.base * 5 / 2)) &&
         WriteWave(sounds / (key + "_over.wav"), 11025, 8, EngineKnock(11025, car.base)) &&
         WriteWave(sounds / (key + "_zadniy.wav"), 11025, 8,
                   Whine(11025, float(car.base) * 8, float(car.base) * 10, 0.6f));
  }
  return ok && WriteWave(sounds / "car_brake.wav", 11025, 8, BrakeRumble(11025)) &&
         WriteWave(sounds / "vizg.wav", 11025, 8, Whine(11025, 1100, 1400, 0.5f));
}

bool WriteOgg(const std::filesystem::path& path, uint32_t rate, const std::vector<float>& stereo) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "make_demo_sounds: cannot write %s: %s\n", path.string().c_str(),
                 sf_strerror(nullptr));
    return false;
  }
  const sf_count_t frames = static_cast<sf_count_t>(stereo.size() / 2);
  const bool written = sf_writef_float(file, stereo.data(), frames) == frames;
  return sf_close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_sounds <game directory>\n");
    return 2;
  }
  const std::filesystem::path data = std::filesystem::path(argv[1]) / "Data";
  std::error_code error;
  std::filesystem::create_directories(data / "Sounds", error);
  std::filesystem::create_directories(data / "Music", error);
  const bool ok =
      WriteWave(data / "Sounds" / "tone.wav", 22050, 16, Tone(22050)) &&
      WriteWave(data / "Sounds" / "noise.wav", 11025, 8, NoiseBurst(11025)) &&
      WriteWave(data / "Sounds" / "engine.wav", 22050, 16, EngineHum(22050)) &&
      WriteWave(data / "Sounds" / "gaz_3110_main_main.wav", 22050, 16, EngineHum(22050)) &&
      WriteWave(data / "Sounds" / "cheer.wav", 22050, 16, Cheer(22050)) &&
      WriteWave(data / "Sounds" / "nitro.wav", 22050, 16, NitroWhoosh(22050)) &&
      WriteCarSounds(data / "Sounds") && WriteOgg(data / "Music" / "demo.ogg", 44100, Tune(44100));
  return ok ? 0 : 1;
}
