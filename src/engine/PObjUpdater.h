// A task that runs one function of another object each pass (the level's
// per-frame update runs this way).
#pragma once

#include <functional>

#include "engine/PTask.h"

class CPObjUpdater : public CPTask {
 public:
  CPObjUpdater(std::function<void()> update, int32_t taskType)
      : m_update(std::move(update)), m_taskType(taskType) {}

  void Update() override {
    if (m_update) {
      m_update();
    }
  }
  int32_t GetTaskType() const override { return m_taskType; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPObjUpdater"; }

 private:
  std::function<void()> m_update;
  int32_t m_taskType;
};
