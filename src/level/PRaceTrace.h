// Test hook: a race's trace, written while a level runs when the shell was
// given a file (MUD_RACE_TRACE_FILE). After every hundred physics steps a
// line holds a hash of every car's state (body position, axes and velocity,
// the player's car first, then the car list), and each car crossing the
// finish band adds a line with its place, model and the game time since the
// level started, so that two runs of one race, in two processes or one after
// the other in the same process, can be compared line for line. Main thread
// only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CPGameObject;

class CPRaceTrace {
 public:
  static constexpr uint64_t kStepsPerLine = 100;

  // Appends to the file; nothing is written when it cannot be opened. The
  // race started at `startTime` (game time, seconds).
  CPRaceTrace(const std::string& path, double startTime);
  ~CPRaceTrace();
  CPRaceTrace(const CPRaceTrace&) = delete;
  CPRaceTrace& operator=(const CPRaceTrace&) = delete;

  // After each physics step, with the cars of the race.
  void OnStep(const std::vector<CPGameObject*>& cars);
  // Once per level step: every car whose x lies in [low, high] for the
  // first time finishes.
  void CheckFinish(const std::vector<CPGameObject*>& cars, float low, float high, double time);

  // FNV-1a over the cars' body states.
  static uint64_t HashCars(const std::vector<CPGameObject*>& cars);

 private:
  std::FILE* m_file = nullptr;
  double m_startTime = 0;
  uint64_t m_steps = 0;
  std::vector<const CPGameObject*> m_finished;
};
