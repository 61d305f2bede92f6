// The game's script functions for interface screens, windows, texts, fonts
// and edit boxes, in their order of the first game table:
// "CreateInterface", "ActivateInterface", "SilentActivateInterface",
// "DeactivateInterface" (the engine's "DeactivateObject" under a second
// name), "UpdateInterface", "UpdateInterfaceBuffers", "InitWarning",
// "SetWindowVisible", "SetWindowPosition", "SetWindowPositionShop",
// "SetWindowSize", "SetText", "SetTextString", "SetFont", "SetFontString",
// "SetEditBoxText", "EditBoxProcessKey", "EditBoxTextLength",
// "GetEditBoxText", "DeselectCurrentButton", "GetCursor", "IMenuRight",
// "IMenuLeft", "CreateArrow", "SaveLog", "StopScript",
// "GetCurrentResolution"; and of the second game table: "SetCursor",
// "GetWindowPosition".
//
// Screens, elements, slots and edit boxes are named by handle and name; a
// null, stale or wrong-class handle, a missing name or a name that is no
// string is a missing one, and the call does nothing (getters answer their
// defaults). Only "SetCursor" raises an error: its name must be a string.
// The screens "CreateInterface" makes belong to the script object store.
#pragma once

struct luaL_Reg;

// Null-terminated tables.
const luaL_Reg* InterfaceScriptFunctions();
const luaL_Reg* SecondTableInterfaceScriptFunctions();
