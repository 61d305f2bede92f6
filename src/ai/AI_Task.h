// The computer players' task: it owns ten car controllers in two lists of
// five and lets, on every kernel pass, one controller of each list think in
// turn (the second list only once the opponents were reset). The shell
// makes it; a level adds it to the kernel when it starts, binds the
// controllers to its computer cars (Bind) and empties the lists when it
// stops. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "ai/AI_Vehicle.h"
#include "engine/PSmartPtr.h"
#include "engine/PTask.h"

class CPGameObject;

class AI_Task : public CPTask {
 public:
  static constexpr int32_t kListSize = 5;
  static constexpr int32_t kPriority = 100;
  using List = std::array<CPSmartPtr<AI_Vehicle>, kListSize>;

  // Makes the ten controllers and becomes the singleton.
  AI_Task();
  // Deletes the controllers; clears the singleton.
  ~AI_Task() override;
  static AI_Task* Instance() { return s_instance; }

  void Update() override;
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "AI_Task"; }

  // The controller of a level's car index: 0 to 4 in the first list, 5 and
  // up in the second; null for an index that holds none.
  AI_Vehicle* GetController(int32_t index) const;
  // The controller that drives the car, or null.
  AI_Vehicle* FindController(const CPGameObject* car) const;
  // Ten new controllers where the lists are empty (a new level after a
  // stop); the rival timers start again from 0.
  void Refill();
  // Every controller lets its car go and both lists are emptied.
  void ReleaseAll();
  void EnableSecondList(bool enabled) { m_secondEnabled = enabled; }
  bool IsSecondListEnabled() const { return m_secondEnabled; }
  const List& GetFirstList() const { return m_lists[0]; }
  const List& GetSecondList() const { return m_lists[1]; }

 private:
  void DeleteControllers();

  static AI_Task* s_instance;

  std::array<List, 2> m_lists;
  std::array<int32_t, 2> m_next{0, 0};
  bool m_secondEnabled = false;
};

inline AI_Task* GetAITask() {
  return AI_Task::Instance();
}
