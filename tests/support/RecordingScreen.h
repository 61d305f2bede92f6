// One record of everything input caused, in order: the commands that reached a
// listening script and the broadcasts that reached interface screens. The
// script stage is a scratch game directory with one started script "main" in
// the groups "action_listener" and "interface", so every command of the input
// task and of the broadcasts lands in one queue.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Input/PInputScreen.h"
#include "engine/script/PScriptManager.h"
#include "support/TempDir.h"

// Everything the task caused, in order: "command params" for a command the
// script received, "screen:Operation args" for a broadcast a screen received.
class EventRecord {
 public:
  void SetScript(CPLuaScript* script) { m_script = script; }
  // Moves the commands queued so far into the record.
  void Drain() {
    while (m_script && m_script->NextCommand()) {
      const CPScriptCommand* command = m_script->GetCurrentCommand();
      std::string params;
      for (size_t i = 0; i < command->params.size(); ++i) {
        params += (i ? "," : "") + command->params[i];
      }
      m_events.push_back(command->command + " " + params);
    }
  }
  void Add(const std::string& event) {
    Drain();
    m_events.push_back(event);
  }
  std::vector<std::string> Take() {
    Drain();
    return std::exchange(m_events, {});
  }

 private:
  CPLuaScript* m_script = nullptr;
  std::vector<std::string> m_events;
};

class RecordingScreen : public CPInputScreen {
 public:
  RecordingScreen(std::string name, EventRecord& record)
      : m_name(std::move(name)), m_record(record) {}

  void OnMouseMove(float x, float y) override { Note("OnMouseMove", x, y); }
  bool OnMousePress(int32_t button, float x, float y) override {
    return Note("OnMousePress " + std::to_string(button), x, y);
  }
  bool OnMouseRelease(int32_t button, float x, float y) override {
    return Note("OnMouseRelease " + std::to_string(button), x, y);
  }
  bool OnMenuUp() override { return Note("OnMenuUp"); }
  bool OnMenuDown() override { return Note("OnMenuDown"); }
  bool OnMenuLeft() override { return Note("OnMenuLeft"); }
  bool OnMenuRight() override { return Note("OnMenuRight"); }
  bool PressFocused() override { return Note("PressFocused"); }
  bool ReleaseFocused() override { return Note("ReleaseFocused"); }
  bool FocusNext() override { return Note("FocusNext"); }
  bool FocusPrev() override { return Note("FocusPrev"); }

  // Whether the screen takes what reaches it, ending the broadcast.
  bool takes = false;

 private:
  bool Note(const std::string& operation) {
    m_record.Add(m_name + ":" + operation);
    return takes;
  }
  bool Note(const std::string& operation, float x, float y) {
    return Note(operation + " " + std::to_string(static_cast<int>(x)) + " " +
                std::to_string(static_cast<int>(y)));
  }

  std::string m_name;
  EventRecord& m_record;
};

// The scratch directory with the script list and the one listening script.
class ScriptStage {
 public:
  explicit ScriptStage(EventRecord& record) {
    TempDir::WriteFile("Data/Scripts/list.dat", "main t_system action_listener interface\n");
    TempDir::WriteFile("Data/Scripts/main.lua", "while true do Update() end\n");
    m_manager = std::make_unique<CPScriptManager>();
    EXPECT_TRUE(m_manager->LoadList());
    m_main = m_manager->GetScript("main");
    EXPECT_TRUE(m_main && m_main->Start());
    record.SetScript(m_main.Get());
  }
  // The manager gives the script its last slice and deletes it.
  ~ScriptStage() { m_manager.reset(); }
  ScriptStage(const ScriptStage&) = delete;
  ScriptStage& operator=(const ScriptStage&) = delete;

 private:
  TempDir m_dir;
  std::unique_ptr<CPScriptManager> m_manager;
  CPSmartPtr<CPLuaScript> m_main;
};
