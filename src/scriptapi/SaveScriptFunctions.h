// The game's script functions for save games and best results, in their
// order of the first game table: "SaveGame"() -> whether the profile was
// written (to its slot, or the first free one; never over another save),
// "LoadGame"(file), "GetSaves"() -> 6, the six slots' profile names ("" for a
// free or damaged slot) and what each holds ("free", "saved" or "damaged"),
// "DeleteSave"(file) (the slot file becomes empty; a damaged one is kept
// aside first); file names are the slot files "save0.sav" to "save5.sav",
// any other name is refused with a log line. "GetRecords"(table 1 to 6) -> {name, "mm:ss:hh"}
// pairs, "CheckPlayerRecords"(table) enters the race's best round,
// "SaveScore"() writes "Data\scores.dat", "GetScore"() the kills; "AddScore",
// "IsInTable", "SetScoreLine" and "GetScoreLine" keep their fixed answers.
#pragma once

struct luaL_Reg;

// Null-terminated table.
const luaL_Reg* SaveScriptFunctions();
