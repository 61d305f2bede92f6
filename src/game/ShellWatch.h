// The shell's own work in every pass of the main loop, after the scripts and
// before the frame is drawn:
// - it writes "config.cfg" and "Actions.cfg" in the pass after their settings
//   changed, so that an end that writes nothing (the X connection lost, a
//   kill) loses nothing the player set;
// - it ends the game when it cannot go on: the script "main" failed, or a
//   failure was recorded (RecordGameStop, engine/GameStop.h). It kills every
//   task and keeps the reason for the shell to show after the loop.
// Main thread only.
#pragma once

#include <string>

#include "engine/PSmartPtr.h"
#include "engine/PTask.h"

class CNInput;
class CPConfig;
class CPLuaScript;

class CShellWatch final : public CPTask {
 public:
  // Run after every task of the game, just before the renderer.
  static constexpr int32_t kPriority = 9999;

  // `input` and `mainScript` may be null (no input task yet, no "main").
  CShellWatch(CPConfig& config, CNInput* input, CPLuaScript* mainScript);

  void Update() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CShellWatch"; }

  // Why the game was stopped, the log's own line; empty when it was not.
  const std::string& GetStopReason() const { return m_stopReason; }

 private:
  CPConfig& m_config;
  CNInput* m_input;
  // The script manager owns the script; a reference that reads as null
  // once it is deleted.
  CPSmartPtr<CPLuaScript> m_mainScript;
  std::string m_stopReason;
};
