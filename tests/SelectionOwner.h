#pragma once

// Whether some X client owns the selection named "clipboard" or "primary" on $DISPLAY.
bool SelectionHasOwner(const char* selection);
