// The scripts the vehicles and cars talk to, for tests that read what was
// sent to them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/script/PScriptManager.h"
#include "support/ScriptTestSupport.h"

// The scripts the vehicle talks to, each a loop that never reads its
// commands, so that they pile up for the test to read.
class ScriptInbox {
 public:
  ScriptInbox()
      : ScriptInbox({{"gamemenu", ""}, {"game_interface", ""}, {"jeep", ""}, {"main", ""}}) {}
  // The scripts named, each with its groups ("" for none).
  explicit ScriptInbox(const std::vector<std::pair<std::string, std::string>>& scripts) {
    std::vector<std::string> names;
    std::string list;
    for (const auto& [name, groups] : scripts) {
      names.push_back(name);
      list += name + " t_system " + groups + "\n";
      WriteScript(name, "while true do Update() end");
    }
    WriteList(list);
    EXPECT_TRUE(m_manager.LoadList());
    for (const std::string& name : names) {
      auto script = m_manager.GetScript(name);
      script->Start();
      script->Update();
    }
  }
  // Every command queued for the script since the last call, as
  // "command(param|param)".
  std::vector<std::string> Take(const std::string& name) {
    std::vector<std::string> taken;
    auto script = m_manager.GetScript(name);
    while (script->NextCommand()) {
      const CPScriptCommand* command = script->GetCurrentCommand();
      std::string text = command->command + "(";
      for (size_t i = 0; i < command->params.size(); ++i) {
        text += (i ? "|" : "") + command->params[i];
      }
      taken.push_back(text + ")");
    }
    return taken;
  }

 private:
  TempDir m_dir;
  LogCapture m_log;
  CPScriptManager m_manager;
};
