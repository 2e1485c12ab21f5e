/* Takes the clipboard and the primary selection and answers requests for them the way a
 * misbehaving program does:
 *   silent   never answers, as a program that hangs while it owns the clipboard;
 *   formats  lists its text formats but never sends the text;
 *   stalled  starts sending its text in pieces and stops after the first;
 *   dies     ends at the first request, without an answer;
 *   once     answers the first request with its text (the argument after the mode), then ends,
 *            as "xclip -loops 1" does;
 *   pieces   well behaved, but sends its text in pieces of a few bytes (the argument after the
 *            text; 5 unless given), cut wherever they fall, as a big text comes; the text is
 *            the given one repeated (the next argument; once unless given), and with a last
 *            argument "unsized" the announcement gives no size, as xclip's does.
 * Prints "ready" once it owns both, then serves until it ends or is killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Answer(Display* display, const XSelectionRequestEvent* request, Atom property) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.property = property;
  reply.xselection.time = request->time;
  XSendEvent(display, request->requestor, False, 0, &reply);
  XFlush(display);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "silent";
  const char* text = argc > 2 ? argv[2] : "text";
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "clipboard_owner: cannot open the display\n");
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
  XSync(display, False);
  if (XGetSelectionOwner(display, clipboard) != window ||
      XGetSelectionOwner(display, XA_PRIMARY) != window) {
    fprintf(stderr, "clipboard_owner: could not take the selections\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent* request = &event.xselectionrequest;
    if (strcmp(mode, "dies") == 0) return 0;
    if (strcmp(mode, "once") == 0) {
      const Atom type = request->target == XA_STRING ? XA_STRING : utf8;
      XChangeProperty(display, request->requestor, request->property, type, 8, PropModeReplace,
                      (const unsigned char*)text, (int)strlen(text));
      Answer(display, request, request->property);
      XCloseDisplay(display);
      return 0;
    }
    if (strcmp(mode, "formats") == 0 && request->target == targets) {
      const Atom list[] = {targets, utf8, XA_STRING};
      XChangeProperty(display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char*)list, 3);
      Answer(display, request, request->property);
    } else if (strcmp(mode, "pieces") == 0 && request->target != targets) {
      const long repeat = argc > 4 ? atol(argv[4]) : 1;
      const long size = (long)strlen(text) * repeat;
      char* whole = malloc((size_t)size + 1);
      for (long i = 0; i < repeat; ++i) memcpy(whole + i * (long)strlen(text), text, strlen(text));
      const int piece = argc > 3 ? atoi(argv[3]) : 5;
      const int sized = !(argc > 5 && strcmp(argv[5], "unsized") == 0);
      const Atom type = request->target == XA_STRING ? XA_STRING : utf8;
      XSelectInput(display, request->requestor, PropertyChangeMask);
      XChangeProperty(display, request->requestor, request->property, incr, 32, PropModeReplace,
                      (const unsigned char*)&size, sized);
      Answer(display, request, request->property);
      /* Each piece once the requestor has deleted the one before; an empty one ends it. */
      for (long sent = 0; sent <= size;) {
        XEvent change;
        XNextEvent(display, &change);
        if (change.type != PropertyNotify || change.xproperty.state != PropertyDelete) continue;
        const int n = (int)(size - sent < piece ? size - sent : piece);
        XChangeProperty(display, request->requestor, request->property, type, 8, PropModeReplace,
                        (const unsigned char*)whole + sent, n);
        XFlush(display);
        sent += n > 0 ? n : 1;
      }
      free(whole);
      XSelectInput(display, request->requestor, NoEventMask);
    } else if (strcmp(mode, "stalled") == 0 && request->target != targets) {
      /* The announced transfer begins; the first piece goes out once the requestor deletes
       * the announcement, and then nothing more. */
      const long size = 1 << 20;
      XSelectInput(display, request->requestor, PropertyChangeMask);
      XChangeProperty(display, request->requestor, request->property, incr, 32, PropModeReplace,
                      (const unsigned char*)&size, 1);
      Answer(display, request, request->property);
      for (;;) {
        XEvent change;
        XNextEvent(display, &change);
        if (change.type == PropertyNotify && change.xproperty.state == PropertyDelete) {
          XChangeProperty(display, request->requestor, request->property, utf8, 8, PropModeReplace,
                          (const unsigned char*)text, (int)strlen(text));
          XFlush(display);
          break;
        }
      }
    }
    /* silent: nothing at all */
  }
}
