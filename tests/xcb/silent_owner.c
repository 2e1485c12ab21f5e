/* Takes the clipboard and the primary selection and never answers a request for them, as a
 * program that hangs while it owns the clipboard does. Prints "ready" once it owns both, then
 * waits until it is killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "silent_owner: cannot open the display\n");
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
  XSync(display, False);
  if (XGetSelectionOwner(display, clipboard) != window ||
      XGetSelectionOwner(display, XA_PRIMARY) != window) {
    fprintf(stderr, "silent_owner: could not take the selections\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
