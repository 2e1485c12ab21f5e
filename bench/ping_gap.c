/* Pings a window the way a window manager does (_NET_WM_PING) for a number of seconds, each ping
 * as soon as the last was answered, and prints the longest time a ping waited for its answer, in
 * milliseconds: how long the window stopped answering, as the desktop sees it.
 * Usage: ping_gap WINDOW SECONDS */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: ping_gap WINDOW SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const Window window = strtoul(argv[1], NULL, 0);
  const double end = NowMs() + atof(argv[2]) * 1e3;
  /* Answers go to the root window, as to a window manager. */
  XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  unsigned long sent = 0, answered = 0;
  double sentAt = 0, longest = 0;
  while (NowMs() < end) {
    if (answered == sent) {
      XEvent event = {0};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)ping;
      event.xclient.data.l[1] = (long)++sent;
      event.xclient.data.l[2] = (long)window;
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      sentAt = NowMs();
    }
    struct pollfd readable = {ConnectionNumber(display), POLLIN, 0};
    poll(&readable, 1, 10);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == ping &&
          (unsigned long)event.xclient.data.l[1] == sent)
        answered = sent;
    }
    const double waited = NowMs() - sentAt;
    if (answered != sent && waited > longest) longest = waited;
  }
  printf("%.0f\n", longest);
  return 0;
}
