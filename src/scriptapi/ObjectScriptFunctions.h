// The engine's script functions for game objects, drawing and interface
// buttons, in their order of the engine table (EngineScriptTable merges them
// with the engine's other functions):
// "SetPTransformation", "GetChildObject", "SetVisible", "SetCollision",
// "LoadRenderObject", "DrawDynamicObject", "GetParentObject",
// "ActivateObject", "DeactivateObject", "SetFade", "LockButton",
// "UnlockButton".
//
// "LockButton" disables the named button of an interface screen and, when it
// is hovered, moves the mouse out of it; "UnlockButton" enables it again.
//
// Handles are looked up through engine/ObjectHandle.h: a null, stale or
// wrong-class handle is a missing object and the call does nothing (or
// answers a null handle); so does a button name that is no string.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* ObjectScriptFunctions();
