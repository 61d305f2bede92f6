/*
 * Each pass it saves the config and key bindings when they have changed, then it turns a recorded
 * game stop or a failed main script into a stop reason and kills every task.
 */
#include "game/ShellWatch.h"

#include "Input/NInput.h"
#include "engine/GameStop.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "engine/script/PLuaScript.h"

CShellWatch::CShellWatch(CPConfig& config, CNInput* input, CPLuaScript* mainScript)
    : m_config(config), m_input(input), m_mainScript(mainScript) {}

void CShellWatch::Update() {
  if (m_config.HasUnsavedChanges()) {
    m_config.Save("config.cfg");
  }
  if (m_input && m_input->HasUnsavedBindings()) {
    m_input->SaveActions();
  }
  // Once a reason is kept, later passes only save settings, and the first reason stays.
  if (!m_stopReason.empty()) {
    return;
  }
  m_stopReason = TakeGameStop();
  // A recorded stop wins over a script error when both are present.
  if (m_stopReason.empty() && m_mainScript && !m_mainScript->GetError().empty()) {
    m_stopReason = "Script Error! " + m_mainScript->GetError();
  }
  if (!m_stopReason.empty()) {
    GetKernel()->KillAllTasks();
  }
}
