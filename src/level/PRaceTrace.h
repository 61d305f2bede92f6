// Test hook: a race's trace, written while a level runs when the shell was
// given a file (MUD_RACE_TRACE_FILE). After every hundred physics steps a
// line holds a hash of everything in the level that moves, and one hash of
// each family beside it, so that a difference names where it began:
//   steps <n> state <all> cars <h> props <h> enemies <h> shots <h>
//   pickups <h> player <h>
// - cars: the player's car, then the car list; each body's pose, velocity
//   and spin, and each vehicle's armour and damage;
// - props: the streamed props, those in the physics world and then those
//   out of it, in list order;
// - enemies: the level's extra models (the enemies the scripts placed among
//   them) with each enemy's health, state and animation;
// - shots: every shot in flight in launch order (projectiles, mines, debris,
//   the pick-ups the scripts launch, effects), then the lightning cracks;
// - pickups: the level's nitro pick-ups and the game data's contact list;
// - player: the money and the player's armour.
// Each object counts its body when it has one (pose, velocity, spin), else
// its position, orientation and visibility. Every walk follows list order,
// which the game keeps the same from run to run, never an address.
// Each car crossing the finish band adds a line with its place, model and
// the game time since the level started, so that two runs of one race, in
// two processes or one after the other in the same process, can be compared
// line for line. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CPGameObject;
class CPLevel;

// The hashes of one trace line.
struct CPRaceState {
  uint64_t cars = 0;
  uint64_t props = 0;
  uint64_t enemies = 0;
  uint64_t shots = 0;
  uint64_t pickups = 0;
  uint64_t player = 0;
  // All six together.
  uint64_t Combined() const;
};

class CPRaceTrace {
 public:
  static constexpr uint64_t kStepsPerLine = 100;

  // Appends to the file; nothing is written when it cannot be opened. The
  // race started at `startTime` (game time, seconds).
  CPRaceTrace(const std::string& path, double startTime);
  ~CPRaceTrace();
  CPRaceTrace(const CPRaceTrace&) = delete;
  CPRaceTrace& operator=(const CPRaceTrace&) = delete;

  // After each physics step; every kStepsPerLine-th writes the level's
  // state.
  void OnStep(const CPLevel& level);
  // Once per level step: every car whose x lies in [low, high] for the
  // first time finishes.
  void CheckFinish(const std::vector<CPGameObject*>& cars, float low, float high, double time);

  // The hashes of the level's state now (see above).
  static CPRaceState HashLevel(const CPLevel& level);

 private:
  std::FILE* m_file = nullptr;
  double m_startTime = 0;
  uint64_t m_steps = 0;
  std::vector<const CPGameObject*> m_finished;
};
