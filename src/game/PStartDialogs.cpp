/*
 * Builds the options dialog's lists from the offered video modes, frequencies and bit rates,
 * adding the configured value where it is missing, and keeps one selected index per list. Store
 * merges those selections into the edited values. A single field table copies values between the
 * settings and the dialog in both directions, and StoreOptions then saves the configuration file.
 */
#include "game/PStartDialogs.h"

#include <algorithm>

#include "engine/PConfig.h"

namespace {

// Index of value in list, appending it first when it is not offered.
template <class T>
int FindOrAppend(std::vector<T>& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) {
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
  }
  return static_cast<int>(it - list.begin());
}

// Keeps an index inside 0 to size-1: 7 in a list of 6 gives 5, and -1 gives 0. The constructor
// fills every list from a non-empty table, so size is at least 1.
int ClampIndex(int index, size_t size) {
  return std::clamp(index, 0, static_cast<int>(size) - 1);
}

}  // namespace

COptionsDialog::COptionsDialog(const OptionsValues& configured)
    : m_values(configured),
      m_videoModes(kVideoModes.begin(), kVideoModes.end()),
      m_frequencies(kSoundFrequencies.begin(), kSoundFrequencies.end()),
      m_bitRates(kSoundBitRates.begin(), kSoundBitRates.end()) {
  // A configured mode such as 1280x1024x32 is not among the six offered, so it becomes entry 6 and
  // is selected. The labels are built after this, so they include it.
  m_videoIndex = FindOrAppend(
      m_videoModes,
      VideoMode{configured.screenWidth, configured.screenHeight, configured.screenBPP});
  m_frequencyIndex = FindOrAppend(m_frequencies, configured.frequency);
  m_bitRateIndex = FindOrAppend(m_bitRates, configured.bitrate);
  for (const VideoMode& mode : m_videoModes) {
    m_videoLabels.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                            std::to_string(mode.bpp));
  }
  for (int f : m_frequencies) {
    m_frequencyLabels.push_back(std::to_string(f));
  }
  for (int b : m_bitRates) {
    m_bitRateLabels.push_back(std::to_string(b));
  }
}

void COptionsDialog::SelectVideoMode(int index) {
  m_videoIndex = ClampIndex(index, m_videoModes.size());
}

void COptionsDialog::SelectFrequency(int index) {
  m_frequencyIndex = ClampIndex(index, m_frequencies.size());
}

void COptionsDialog::SelectBitRate(int index) {
  m_bitRateIndex = ClampIndex(index, m_bitRates.size());
}

OptionsValues COptionsDialog::Store() const {
  OptionsValues out = m_values;
  const VideoMode& mode = m_videoModes[m_videoIndex];
  out.screenWidth = mode.width;
  out.screenHeight = mode.height;
  out.screenBPP = mode.bpp;
  out.frequency = m_frequencies[m_frequencyIndex];
  out.bitrate = m_bitRates[m_bitRateIndex];
  // The track bar values are clamped again because the working copy can hold a configured value
  // outside the range; a distance of 50 becomes 100.
  out.psystems = std::clamp(out.psystems, kParticlesMin, kParticlesMax);
  out.distance = std::clamp(out.distance, kDistanceMin, kDistanceMax);
  return out;
}

namespace {

// Every settings field the options dialog shows, beside its own value.
struct OptionsField {
  int32_t CPSettings::*setting;
  int OptionsValues::*value;
};

// One table drives both ReadOptions and WriteOptions, so a field added here is read and written
// back alike.
constexpr OptionsField kOptionsFields[] = {
    {&CPSettings::screenWidth, &OptionsValues::screenWidth},
    {&CPSettings::screenHeight, &OptionsValues::screenHeight},
    {&CPSettings::screenBPP, &OptionsValues::screenBPP},
    {&CPSettings::frequency, &OptionsValues::frequency},
    {&CPSettings::bitrate, &OptionsValues::bitrate},
    {&CPSettings::psystems, &OptionsValues::psystems},
    {&CPSettings::distance, &OptionsValues::distance},
    {&CPSettings::blur, &OptionsValues::blur},
    {&CPSettings::lensflare, &OptionsValues::lensflare},
    {&CPSettings::bloom, &OptionsValues::bloom},
    {&CPSettings::dust, &OptionsValues::dust},
    {&CPSettings::wheel, &OptionsValues::wheel},
    {&CPSettings::weather, &OptionsValues::weather},
    {&CPSettings::contrast, &OptionsValues::contrast},
    {&CPSettings::shadows, &OptionsValues::shadows},
};

}  // namespace

OptionsValues ReadOptions(const CPSettings& settings) {
  OptionsValues values;
  for (const auto& field : kOptionsFields) {
    values.*field.value = settings.*field.setting;
  }
  return values;
}

void WriteOptions(const OptionsValues& values, CPSettings& settings) {
  for (const auto& field : kOptionsFields) {
    settings.*field.setting = values.*field.value;
  }
}

void StoreOptions(const COptionsDialog& dialog, CPSettings& settings, CPConfig& config) {
  WriteOptions(dialog.Store(), settings);
  config.Save("config.cfg");
}

int StepTrackBar(int value, int steps, int step, int low, int high) {
  // The move is computed in long long so a large step count cannot overflow int before clamping.
  // With value 300, steps -1, step 50 and range 100 to 600, the result is 250.
  const long long moved = static_cast<long long>(value) + static_cast<long long>(steps) * step;
  return static_cast<int>(std::clamp<long long>(moved, low, high));
}
