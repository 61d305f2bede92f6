// One computer player's controller: it drives its car along the level's
// racing line (path 0), keeping between it and the side line (path 1),
// brakes before sharp bends, backs out when stuck, lets the player's car
// catch up or keeps it in reach, and sends the rival sides' "action" and
// "start" commands, as its car's row of the car roster says. A controller
// without a car does nothing.
//
// The car is bound by the level that made it (SetCar); while it is bound
// the controller owns the car's drive input. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"

class CPPath;
struct CPPathNode;
class CPVehicle;

// Path slots of SetPath.
constexpr int32_t kAIMainPath = 0;
constexpr int32_t kAIThirdPath = 1;
constexpr int32_t kAISecondPath = 2;

class AI_Vehicle : public CPObject {
 public:
  AI_Vehicle() = default;
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "AI_Vehicle"; }

  // Slot 0 sets the main node, 1 the third-path node, 2 the second-path
  // node; then the three paths are taken again from the level.
  void SetPath(int32_t slot, CPPathNode* node);
  void SetCar(CPVehicle* car);
  void ReleaseCar();
  CPVehicle* GetCarVehicle() const;
  void Think();

  // The rival sides' timers, shared by every controller and run on from
  // level to level: only a "start" sets its side's back to 0.
  static float GetRivalTimer(int32_t side) { return s_rivalTimers[size_t(side)]; }
  static void SetRivalTimer(int32_t side, float seconds) { s_rivalTimers[size_t(side)] = seconds; }

  float GetSteering() const { return m_steering; }
  float GetThrottle() const { return m_throttle; }
  bool IsReversing() const { return m_reversing; }
  float GetLifeTime() const { return m_lifeTime; }
  CPPathNode* GetMainNode() const { return m_mainNode; }

  // Node distances of the catch-up rule: a car more than the far gap ahead
  // of the player brakes, more than the near gap ahead eases off, and one
  // less than the near gap behind eases off too, so the race stays close.
  static constexpr int32_t kNearGap = 6;
  static constexpr int32_t kFarGap = 20;

 private:
  // The car's speed, position and horizontal heading, read before a think.
  void ReadCar();
  // Step 4 to 8 and 10: the heading error toward the racing line.
  float SteerError(float dt);
  void LookAhead(float error);
  void Rivals();
  void RivalAction(CPVehicle& other);
  void CatchUp();
  void StuckCheck(float dt);

  static inline std::array<float, 2> s_rivalTimers{0, 0};

  float m_steering = 0;
  float m_throttle = 1.0f;
  float m_carSpeed = 0;
  PVector3 m_carPosition;
  PVector3 m_carHeading{1, 0, 0};
  CPSmartPtr<CPVehicle> m_car;
  PVector3 m_positionSample;
  float m_stuckTimer = 0;
  bool m_reversing = false;
  CPPathNode* m_mainNode = nullptr;
  CPPathNode* m_thirdNode = nullptr;
  CPPathNode* m_secondNode = nullptr;
  CPPath* m_mainPath = nullptr;
  CPPath* m_secondPath = nullptr;
  CPPath* m_thirdPath = nullptr;
  double m_lastThinkTime = 0;
  float m_lifeTime = 0;
};
