// The weather states of a sky, from the weather list file its description
// names: each state shows one cloud layer for a random time and may turn the
// sky towards grey (overcast) while it is in force. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SkyTextFile;

struct WeatherState {
  float transitionTime = 0;  // seconds the state fades in and out
  float baseDuration = 0;    // seconds
  float spread = 0;          // fraction of the base duration
  std::string cloudLayer;    // name of a cloud-layer file of the sky
  // Values carried with the state that the sky does not consult.
  int32_t carriedInt1 = 0;
  int32_t carriedInt2 = 0;
  float carriedFloat1 = 0;
  float carriedFloat2 = 0;
  int32_t carriedInt3 = 0;
  float carriedFloat3 = 0;
  int32_t carriedInt4 = 0;
  int32_t carriedInt5 = 0;
  int32_t overcast = 0;   // non-zero: the sky mixes towards grey
  float probability = 0;  // 0..1: chance the state is accepted when drawn
  int32_t carriedInt6 = 0;
};

class WeatherList {
 public:
  static constexpr int kMaxStates = 1000;
  static constexpr int kLinesPerState = 15;

  WeatherList() = default;
  virtual ~WeatherList() = default;

  // Reads "Data\Clouds\<name>" and appends its states. False for a file that
  // cannot be read, or (logged) a count that does not fit the file, a value
  // that does not read, or a state whose transition time or base duration is
  // not above 0 or whose spread is outside 0..1.
  bool Load(const std::string& name);
  bool Read(SkyTextFile& file);

  const std::vector<WeatherState>& GetStates() const { return m_states; }

 private:
  std::vector<WeatherState> m_states;
};
