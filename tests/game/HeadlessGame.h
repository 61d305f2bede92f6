// A game directory for the tests that run the real program headless: the
// script list with "main" alone, a main script that runs the test's own
// lines first and ends the loop after a few passes, no start dialog, a small
// window and one binding. The program's output goes to output.txt.
#pragma once

#include <cstdlib>
#include <string>

#include "support/BuildPaths.h"
#include "support/TempDir.h"

inline void WriteHeadlessGame(const std::string& mainPrologue = "") {
  TempDir::WriteFile("Data/Scripts/list.dat", "main t_system\n");
  TempDir::WriteFile("Data/Scripts/main.lua", mainPrologue +
                                                  "local passes = 0\n"
                                                  "while true do\n"
                                                  "  while SetNextCommand(globalObject) do end\n"
                                                  "  passes = passes + 1\n"
                                                  "  if passes == 5 then KillAllTasks() end\n"
                                                  "  Update()\n"
                                                  "end\n");
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
  TempDir::WriteFile("Actions.cfg", "fire;Fire;LCtrl;false\r\n");
}

// The program's exit status as std::system gives it.
inline int RunHeadlessGame() {
  const std::string command = std::string("timeout 60 ") + BuiltProgram() + " >output.txt 2>&1";
  return std::system(command.c_str());
}
