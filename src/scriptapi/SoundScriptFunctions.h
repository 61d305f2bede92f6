// The game's script functions for sounds, music, the volume and mouse
// settings and the key bindings, in their order of the first game table.
//
// Sounds by their name in the sound table ("Data\Sounds\Sounds.dat"; a
// name the table does not hold is no sound): "PlaySpecialSound"(name)
// plays once from the start, "PlaySpecialSound3D"(name, x, y, z [, loop
// [, noRestart]]) places and plays (false when it plays already and
// noRestart is true), "StopSpecialSound"(name), "IsSpecialSoundPlaying"(name),
// "UpdateSoundPosition"(name, x, y, z [, vx, vy, vz]), "StopSounds"().
// Names are required strings except for "UpdateSoundPosition".
// Music: "PlayMusicNoLoop"(track), "StopPlayingMusic"(), "GetMusicName"().
// Settings ("config.cfg"): "GetSoundVolume", "SetSoundVolume",
// "GetMusicVolume", "SetMusicVolume" (0 to 1, applied at once), "GetMouse",
// "SetMouse", "GetBrightness".
// Bindings ("Actions.cfg", through the input task): "SetActions"(on) (also
// zeroes the frame time), "SetAssignKey"(), "SetAction"(label, key, flag),
// "GetActionNames"() -> count, key names, labels, "SaveActions"(),
// "UpdateActions"(), "LoadActions"(file): a file of the game folder only, a
// name that leaves it or holds a NUL byte is refused with a log line.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* SoundScriptFunctions();
