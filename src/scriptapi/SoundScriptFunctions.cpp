#include "scriptapi/SoundScriptFunctions.h"

#include <string>

#include "Input/NInput.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "engine/script/ScriptResults.h"
#include "engine/script/ScriptValues.h"
#include "platform/PathResolver.h"
#include "scriptapi/ScriptArguments.h"

namespace {

// The table's sound named by the strict string argument at `index`; empty
// when the table does not hold it. Raises the script error for a missing
// name before anything is made.
CPSmartPtr<CNSound> NamedSound(lua_State* L, int index) {
  size_t size = 0;
  const char* text = ScriptCheckString(L, index, &size);
  CNAudio* audio = GetAudio();
  return audio ? audio->GetSound(std::string(text, size)) : nullptr;
}

int PlaySpecialSound(lua_State* L) {
  if (CNSound* sound = NamedSound(L, 1).Get()) {
    if (sound->IsPlaying()) {
      sound->Stop();
      sound->Rewind();
    }
    sound->Play(0, 0);
  }
  return 0;
}

// "PlaySpecialSound3D"(name, x, y, z [, loop [, noRestart]]): only the
// boolean true turns loop or noRestart on.
int PlaySpecialSound3D(lua_State* L) {
  CNSound* sound = NamedSound(L, 1).Get();
  const bool loop = lua_type(L, 5) == LUA_TBOOLEAN && lua_toboolean(L, 5);
  const bool noRestart = lua_type(L, 6) == LUA_TBOOLEAN && lua_toboolean(L, 6);
  bool played = true;
  if (sound) {
    CNSound::SetPosition(sound, ScriptVector(L, 2), PVector3());
    if (sound->IsPlaying() && noRestart) {
      played = false;
    } else {
      if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
      }
      sound->Play(0, loop ? kSoundPlayLooping : 0);
    }
  }
  lua_pushboolean(L, played);
  return 1;
}

int StopSpecialSound(lua_State* L) {
  if (CNSound* sound = NamedSound(L, 1).Get()) {
    sound->Stop();
  }
  return 0;
}

int IsSpecialSoundPlaying(lua_State* L) {
  const CNSound* sound = NamedSound(L, 1).Get();
  lua_pushboolean(L, sound && sound->IsPlaying());
  return 1;
}

// A name the table does not hold is no sound, like in the other functions.
int UpdateSoundPosition(lua_State* L) {
  std::string name;
  CNAudio* audio = GetAudio();
  CNSound* sound = audio && ScriptString(L, 1, name) ? audio->GetSound(name).Get() : nullptr;
  if (!sound) {
    return 0;
  }
  const bool moving = lua_isnumber(L, 5) && lua_isnumber(L, 6) && lua_isnumber(L, 7);
  CNSound::SetPosition(sound, ScriptVector(L, 2), moving ? ScriptVector(L, 5) : PVector3());
  return 0;
}

// Every sound stops where it is, the sound table's too. Only sounds shared
// through the loader would go back to their start, and the loader shares
// none.
int StopSounds(lua_State*) {
  for (CNSound* sound : CNSound::GetSoundList()) {
    sound->Stop();
  }
  return 0;
}

int PlayMusicNoLoop(lua_State* L) {
  CPMusic* music = CPMusic::Instance();
  std::string track;
  if (music && lua_type(L, 1) == LUA_TSTRING && ScriptString(L, 1, track)) {
    if (music->Play(track, false) == S_OK) {
      music->Start();
    }
  }
  return 0;
}

int StopPlayingMusic(lua_State*) {
  if (CPMusic* music = CPMusic::Instance()) {
    music->Stop();
  }
  return 0;
}

void GetMusicName(lua_State*, CScriptResults& results) {
  const CPMusic* music = CPMusic::Instance();
  results.AddString(music ? music->GetTrackName() : std::string_view());
}

// The settings below are kept in "config.cfg", which reads back only
// finite numbers: a volume is 0 to 1, and the mouse's sensitivity s moves
// the cursor by 1 + s times the mouse's counts (below -1 against the mouse,
// beyond a hundredfold past any use).
constexpr float kMinMouse = -1;
constexpr float kMaxMouse = 100;

// The first argument when it lies in [low, high]; otherwise (not a number
// too) the script's argument error, naming the setting, and no return.
float ScriptSetting(lua_State* L, const char* what, float low, float high) {
  const lua_Number value = lua_tonumber(L, 1);
  if (!(value >= low && value <= high)) {
    ScriptArgError(L, 1,
                   lua_pushfstring(L, "%s from %f to %f expected, got %f", what, lua_Number(low),
                                   lua_Number(high), value));
  }
  return float(value);
}

int GetSoundVolume(lua_State* L) {
  lua_pushnumber(L, g_Settings.soundVolume);
  return 1;
}

int SetSoundVolume(lua_State* L) {
  g_Settings.soundVolume = ScriptSetting(L, "a volume", 0, 1);
  if (CNAudio* audio = GetAudio()) {
    audio->SetSoundVolume(g_Settings.soundVolume);
  }
  return 0;
}

int GetMusicVolume(lua_State* L) {
  lua_pushnumber(L, g_Settings.musicVolume);
  return 1;
}

int SetMusicVolume(lua_State* L) {
  g_Settings.musicVolume = ScriptSetting(L, "a volume", 0, 1);
  if (CNAudio* audio = GetAudio()) {
    audio->SetMusicVolume(g_Settings.musicVolume);
  }
  return 0;
}

int GetMouse(lua_State* L) {
  lua_pushnumber(L, g_Settings.mouse);
  return 1;
}

int SetMouse(lua_State* L) {
  g_Settings.mouse = ScriptSetting(L, "a mouse sensitivity", kMinMouse, kMaxMouse);
  return 0;
}

int GetBrightness(lua_State* L) {
  lua_pushnumber(L, g_Settings.plane);
  return 1;
}

int SetActions(lua_State* L) {
  if (CNInput* input = GetInput()) {
    input->actionsEnabled = lua_toboolean(L, 1) ? 1 : 0;
  }
  g_FrameTime = 0;
  return 0;
}

int SetAssignKey(lua_State*) {
  if (CNInput* input = GetInput()) {
    input->assignMode = 1;
  }
  return 0;
}

int SetAction(lua_State* L) {
  std::string_view label, key;
  CNInput* input = GetInput();
  if (input && ScriptText(L, 1, label) && ScriptText(L, 2, key)) {
    input->SetAction(std::string(label), std::string(key), lua_toboolean(L, 3) != 0);
  }
  return 0;
}

// "GetActionNames"() -> the number of actions, then the key names and the
// labels of the actions in "Actions.cfg" order (tables from 1).
void GetActionNames(lua_State*, CScriptResults& results) {
  const CNInput* input = GetInput();
  if (!input) {
    results.AddNumber(0);
    results.BeginTable();
    results.EndTable();
    results.BeginTable();
    results.EndTable();
    return;
  }
  const CNInput::ActionMap& actions = input->GetActionMap();
  results.AddNumber(double(actions.size()));
  for (std::string CNInputBinding::*field : {&CNInputBinding::keyName, &CNInputBinding::target}) {
    results.BeginTable();
    for (const std::string& name : input->GetActionNames()) {
      const auto found = actions.find(name);
      results.AddString(found != actions.end() ? found->second.*field : std::string_view());
    }
    results.EndTable();
  }
}

int SaveActions(lua_State*) {
  if (CNInput* input = GetInput()) {
    input->SaveActions();
  }
  return 0;
}

int UpdateActions(lua_State*) {
  if (CNInput* input = GetInput()) {
    input->UpdateActions();
  }
  return 0;
}

// The file comes from a script: it must name a file of the game folder.
int LoadActions(lua_State* L) {
  CNInput* input = GetInput();
  std::string file;
  if (!input || !ScriptString(L, 1, file)) {
    return 0;
  }
  CPLog& log = CPLog::Instance();
  if (file.find('\0') != std::string::npos || !IsDataPathAllowed(file)) {
    log.Write(0, "LoadActions: \"%s\" is no file of the game folder; the bindings stay\n",
              MakeLogSafe(file).c_str());
  } else if (Failed(input->LoadActions(file))) {
    log.Write(0, "LoadActions: \"%s\" cannot be read; the bindings stay\n",
              MakeLogSafe(file).c_str());
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"PlaySpecialSound", PlaySpecialSound},
    {"PlaySpecialSound3D", PlaySpecialSound3D},
    {"StopSpecialSound", StopSpecialSound},
    {"IsSpecialSoundPlaying", IsSpecialSoundPlaying},
    {"UpdateSoundPosition", UpdateSoundPosition},
    {"StopSounds", StopSounds},
    {"PlayMusicNoLoop", PlayMusicNoLoop},
    {"StopPlayingMusic", StopPlayingMusic},
    {"GetMusicName", ScriptNative<GetMusicName>},
    {"GetSoundVolume", GetSoundVolume},
    {"SetSoundVolume", SetSoundVolume},
    {"GetMusicVolume", GetMusicVolume},
    {"SetMusicVolume", SetMusicVolume},
    {"GetMouse", GetMouse},
    {"SetMouse", SetMouse},
    {"GetBrightness", GetBrightness},
    {"SetActions", SetActions},
    {"SetAssignKey", SetAssignKey},
    {"SetAction", SetAction},
    {"GetActionNames", ScriptNative<GetActionNames>},
    {"SaveActions", SaveActions},
    {"UpdateActions", UpdateActions},
    {"LoadActions", LoadActions},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* SoundScriptFunctions() {
  return kFunctions;
}
