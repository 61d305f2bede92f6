// What the start-up dialogs show and store, apart from how they are drawn.
//
// "Demo" offers "Start Game", "Options" and "Exit"; "Options" edits the video
// mode, sound format and detail settings. Values are filled from the
// configuration when the options open and written back only on "OK".
#pragma once

#include <array>
#include <string>
#include <vector>

// Results of the start dialog.
constexpr int IDC_START_GAME = 1000;
constexpr int IDC_OPTIONS = 1001;
constexpr int IDC_EXIT = 1002;

struct VideoMode {
  int width, height, bpp;
  friend bool operator==(const VideoMode&, const VideoMode&) = default;
};

inline constexpr std::array<VideoMode, 6> kVideoModes = {{{640, 480, 16},
                                                          {800, 600, 16},
                                                          {1024, 768, 16},
                                                          {640, 480, 32},
                                                          {800, 600, 32},
                                                          {1024, 768, 32}}};
inline constexpr std::array<int, 3> kSoundFrequencies = {11025, 22050, 44100};
inline constexpr std::array<int, 2> kSoundBitRates = {8, 16};

// Track bar ranges: (minimum, maximum, step). The step is both the line size
// (arrow keys) and the page size (page keys).
inline constexpr int kParticlesMin = 0, kParticlesMax = 25, kParticlesStep = 2;
inline constexpr int kDistanceMin = 100, kDistanceMax = 600, kDistanceStep = 50;
// Tick marks of the clip-distance bar.
inline constexpr std::array<int, 9> kDistanceTicks = {150, 200, 250, 300, 350, 400, 450, 500, 550};

// A track bar moved by `steps` steps (negative: towards the minimum), kept in
// its range.
int StepTrackBar(int value, int steps, int step, int low, int high);

// The configuration values the options dialog works on, by their keys.
struct OptionsValues {
  int screenWidth = 0, screenHeight = 0, screenBPP = 0;
  int frequency = 0, bitrate = 0;
  int psystems = 0, distance = 0;
  int blur = 0, lensflare = 0, bloom = 0, dust = 0, wheel = 0, weather = 0, contrast = 0,
      shadows = 0;
};

// One check box: its label and the value it edits.
struct OptionsCheckBox {
  const char* label;
  int OptionsValues::*value;
};

inline constexpr std::array<OptionsCheckBox, 8> kOptionsCheckBoxes = {{
    {"Motion Blur", &OptionsValues::blur},
    {"Lens Flare", &OptionsValues::lensflare},
    {"Bloom", &OptionsValues::bloom},
    {"Dust", &OptionsValues::dust},
    {"Wheel Trails", &OptionsValues::wheel},
    {"Weather", &OptionsValues::weather},
    {"Contrast Picture", &OptionsValues::contrast},
    {"Shadows", &OptionsValues::shadows},
}};

struct CPSettings;

// The dialog's values from the settings, and "OK" writing them back.
OptionsValues ReadOptions(const CPSettings& settings);
void WriteOptions(const OptionsValues& values, CPSettings& settings);

class CPConfig;
class COptionsDialog;
// "OK" on the options page: the dialog's values become the settings, and
// "config.cfg" is written at once, whatever ends the game later.
void StoreOptions(const COptionsDialog& dialog, CPSettings& settings, CPConfig& config);

// The options dialog's state from opening to "OK". A configured video mode,
// frequency or bit rate that is not offered is shown as one more entry at the
// end of its list and selected, so "OK" keeps it.
class COptionsDialog {
 public:
  explicit COptionsDialog(const OptionsValues& configured);

  const std::vector<std::string>& GetVideoModeLabels() const { return m_videoLabels; }
  const std::vector<std::string>& GetFrequencyLabels() const { return m_frequencyLabels; }
  const std::vector<std::string>& GetBitRateLabels() const { return m_bitRateLabels; }

  // Selections are clamped to their lists.
  void SelectVideoMode(int index);
  void SelectFrequency(int index);
  void SelectBitRate(int index);
  int GetVideoModeIndex() const { return m_videoIndex; }
  int GetFrequencyIndex() const { return m_frequencyIndex; }
  int GetBitRateIndex() const { return m_bitRateIndex; }

  // The working copy that the check boxes and track bars edit.
  OptionsValues& Values() { return m_values; }
  const OptionsValues& Values() const { return m_values; }

  // What "OK" writes: every value of the dialog.
  OptionsValues Store() const;

 private:
  OptionsValues m_values;
  std::vector<VideoMode> m_videoModes;
  std::vector<int> m_frequencies;
  std::vector<int> m_bitRates;
  std::vector<std::string> m_videoLabels, m_frequencyLabels, m_bitRateLabels;
  int m_videoIndex = 0, m_frequencyIndex = 0, m_bitRateIndex = 0;
};
