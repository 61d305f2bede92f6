// A failure after which the game cannot go on (a level file missing or
// broken): the site logs it as always and records it here, and the application
// shell then tells the player in a message box and ends the game. Main thread
// only.
#pragma once

#include <string>

// Keeps the first reason recorded since the last take; later ones are in the
// log already.
void RecordGameStop(const std::string& reason);
// The recorded reason, cleared; empty when none was recorded.
std::string TakeGameStop();
