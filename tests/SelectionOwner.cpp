/*
 * Asks the X server through a connection opened for this one call; the answer is false if none
 * opens.
 */
#include "SelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

bool SelectionHasOwner(const char* selection) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // Any name but "primary" means CLIPBOARD.
  const Atom atom = std::strcmp(selection, "primary") == 0
                        ? XA_PRIMARY
                        : XInternAtom(display, "CLIPBOARD", False);
  const bool owned = XGetSelectionOwner(display, atom) != None;
  XCloseDisplay(display);
  return owned;
}
