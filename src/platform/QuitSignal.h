// SIGINT and SIGTERM ask the program to quit the way closing its window does.
//
// The handlers only set a flag (async-signal-safe); the window turns it into a
// close message and the start-up dialogs into "Exit". A second signal of the
// same kind ends the process at once, as without the handlers.
#pragma once

// Installs the handlers and keeps SDL from installing its own.
void InstallQuitSignalHandlers();

// True once SIGINT or SIGTERM arrived after InstallQuitSignalHandlers.
bool QuitSignalled();
