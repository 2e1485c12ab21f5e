#pragma once

// What Qt says while the application object reaches the window system is held back until it is
// known whether it could: a display that is named but cannot be reached makes Qt explain its
// failed attempts and end the program with a fatal message and a core; a user is better served
// by one line and exit status 1.

// Holds Qt's messages from now on.
void HoldStartupMessages();
// Start-up went on: what Qt said meanwhile is said after all, and messages go out as before.
void ReleaseHeldMessages();
// A page refused has had its own line: a display that cannot be reached then only ends the run,
// with the refusal's status. Safe from any thread.
void SetStartupPageRefused(bool refused);
