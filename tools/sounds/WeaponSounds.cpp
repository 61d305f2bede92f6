// Writes the weapons' sounds of the demo under a game directory (mono, 16-bit,
// 22050 Hz):
//   <game>/Data/Sounds/mgun.wav           the machine gun's shot, a short crack
//   <game>/Data/Sounds/shotgun.wav        the shotgun's deeper blast
//   <game>/Data/Sounds/change_weapon.wav  a weapon taken up: two clicks
//   <game>/Data/Sounds/undo_weapon.wav    no other weapon to take: a dull knock
//   <game>/Data/Sounds/morgrath.wav       a lightning crack's crackle
// The shots name their files in data/weapons.dat; the sound table
// data/Sounds/Sounds.dat names the two selection sounds.
//
//   make_weapon_sounds <game directory>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "sounds/WaveWriter.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

float Noise() {
  return float(Rand()) / float(kRandMax) * 2.0f - 1.0f;
}

// Noise through a one-pole low-pass of the smoothing (0 keeps it raw) with an
// exponential decay, over a low thump of the frequency.
std::vector<float> Bang(float seconds, float decay, float smoothing, float thump) {
  std::vector<float> values(size_t(float(kRate) * seconds));
  float filtered = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const float t = float(i) / float(kRate);
    filtered = filtered * smoothing + Noise() * (1 - smoothing);
    const float body = std::sin(kTwoPi * thump * t) * std::exp(-decay * 1.5f * t);
    values[i] = 0.8f * std::exp(-decay * t) * (0.7f * filtered + 0.5f * body);
  }
  return values;
}

// Short clicks at the given times.
std::vector<float> Clicks(const std::vector<float>& times, float pitch, float seconds) {
  std::vector<float> values(size_t(float(kRate) * seconds), 0.0f);
  for (const float start : times) {
    for (size_t i = size_t(start * float(kRate)); i < values.size(); ++i) {
      const float t = float(i) / float(kRate) - start;
      values[i] += 0.6f * std::exp(-90.0f * t) * std::sin(kTwoPi * pitch * t);
    }
  }
  return values;
}

// Bursts of crackle at random moments over a hum.
std::vector<float> Crackle(float seconds) {
  std::vector<float> values(size_t(float(kRate) * seconds));
  float burst = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const float t = float(i) / float(kRate);
    if (Rand() % 900 == 0) {
      burst = 1;
    }
    burst *= 0.996f;
    const float hum = 0.15f * std::sin(kTwoPi * 100.0f * t);
    const float fade = std::min(1.0f, (seconds - t) * 4.0f);
    values[i] = fade * (0.7f * burst * Noise() + hum);
  }
  return values;
}

bool Write(const std::filesystem::path& folder, const char* name,
           const std::vector<float>& values) {
  std::vector<float> clipped = values;
  for (float& value : clipped) {
    value = std::clamp(value, -1.0f, 1.0f);
  }
  const std::string path = (folder / name).string();
  if (!WriteFileBytes(path, BuildPcmWave(1, kRate, 16, EncodePcm(clipped, 16)))) {
    std::fprintf(stderr, "make_weapon_sounds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_weapon_sounds <game directory>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Data" / "Sounds";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  SRand(11);
  const bool written = Write(folder, "mgun.wav", Bang(0.12f, 40, 0.2f, 140)) &&
                       Write(folder, "shotgun.wav", Bang(0.35f, 14, 0.6f, 70)) &&
                       Write(folder, "change_weapon.wav", Clicks({0.0f, 0.09f}, 2400, 0.2f)) &&
                       Write(folder, "undo_weapon.wav", Clicks({0.0f}, 300, 0.15f)) &&
                       Write(folder, "morgrath.wav", Crackle(1.5f));
  return written ? 0 : 1;
}
