// The probe of the tests that play the demo on the real program at 640 x 480:
// lines placed before a script of the demo (before "main" for the stages),
// which send what the buttons and keys send and take notes. Everything
// counts frames of the fixed frame clock, never seconds.
#pragma once

#include <string>

#include "DemoGame.h"

inline constexpr char kFixedFrames[] = "MUD_FIXED_FRAME_SECONDS=0.02 ";

// Notes into "ScriptData/play.txt" from any script, the player car's handle as the main
// script receives it, and stages that wait some frames.
inline constexpr char kNotes[] =
    "local out = io.open('ScriptData/play.txt', 'a')\n"
    "local function Note(text)\n"
    "  out:write(text .. '\\n')\n"
    "  out:flush()\n"
    "end\n";
inline constexpr char kStages[] =
    "local probeCar = nil\n"
    "local Pointer = StringToPointer\n"
    "function StringToPointer(text)\n"
    "  probeCar = Pointer(text)\n"
    "  return probeCar\n"
    "end\n"
    "local FrameDone = Update\n"
    "local frames, stage = 0, 0\n"
    "local function Next()\n"
    "  stage, frames = stage + 1, 0\n"
    "end\n";

inline void UseMenuWidth() {
  TempDir::WriteFile("config.cfg", "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\n");
}

// Puts `prologue` before the script's own text.
inline void Prepend(const std::string& script, const std::string& prologue) {
  const std::string path = "Data/Scripts/" + script + ".lua";
  TempDir::WriteFile(path, prologue + TempDir::ReadFile(path));
}

// A probe before the main script: `setup` once, then `stages` at every
// frame.
inline void ProbeMain(const std::string& stages, const std::string& setup = "") {
  Prepend("main", std::string(kNotes) + kStages + setup +
                      "function Update()\n"
                      "  frames = frames + 1\n" +
                      stages +
                      "  return FrameDone()\n"
                      "end\n");
}

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text after `prefix` up to the end of its line, or "" when missing.
inline std::string After(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) {
    return "";
  }
  const size_t start = at + prefix.size();
  return text.substr(start, text.find('\n', start) - start);
}
