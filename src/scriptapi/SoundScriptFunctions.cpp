#include "scriptapi/SoundScriptFunctions.h"

#include <string>

#include "Input/NInput.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "platform/PathResolver.h"
#include "scriptapi/ScriptArguments.h"

namespace {

// The table's sound named by the strict string argument at `index`; empty
// when the table does not hold it. Raises the script error for a missing
// name before anything is made.
CPSmartPtr<CNSound> NamedSound(lua_State* L, int index) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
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

int GetMusicName(lua_State* L) {
  const CPMusic* music = CPMusic::Instance();
  const std::string name = music ? music->GetTrackName() : std::string();
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

int GetSoundVolume(lua_State* L) {
  lua_pushnumber(L, g_Settings.soundVolume);
  return 1;
}

int SetSoundVolume(lua_State* L) {
  g_Settings.soundVolume = ScriptFloat(L, 1);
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
  g_Settings.musicVolume = ScriptFloat(L, 1);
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
  g_Settings.mouse = ScriptFloat(L, 1);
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
  std::string label, key;
  CNInput* input = GetInput();
  if (input && ScriptString(L, 1, label) && ScriptString(L, 2, key)) {
    input->SetAction(label, key, lua_toboolean(L, 3) != 0);
  }
  return 0;
}

// "GetActionNames"() -> the number of actions, then the key names and the
// labels of the actions in "Actions.cfg" order (tables from 1).
int GetActionNames(lua_State* L) {
  const CNInput* input = GetInput();
  if (!input) {
    lua_pushnumber(L, 0);
    lua_newtable(L);
    lua_newtable(L);
    return 3;
  }
  const CNInput::ActionMap& actions = input->GetActionMap();
  lua_pushnumber(L, double(actions.size()));
  lua_newtable(L);
  lua_newtable(L);
  const int keys = lua_gettop(L) - 1;
  const int labels = lua_gettop(L);
  int index = 1;
  for (const std::string& name : input->GetActionNames()) {
    const auto found = actions.find(name);
    const std::string key = found != actions.end() ? found->second.keyName : std::string();
    const std::string label = found != actions.end() ? found->second.target : std::string();
    lua_pushlstring(L, key.data(), key.size());
    lua_rawseti(L, keys, index);
    lua_pushlstring(L, label.data(), label.size());
    lua_rawseti(L, labels, index);
    ++index;
  }
  return 3;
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
    {"GetMusicName", GetMusicName},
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
    {"GetActionNames", GetActionNames},
    {"SaveActions", SaveActions},
    {"UpdateActions", UpdateActions},
    {"LoadActions", LoadActions},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* SoundScriptFunctions() {
  return kFunctions;
}
