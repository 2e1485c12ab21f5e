/* Types keys into a window through the X server (XTest), as a keyboard does, and prints how long
 * each took until the window's next painting reached the server (XDamage): a keystroke's latency
 * as the user sees it. Prints p50 and p99 in milliseconds.
 * Usage: key_latency WINDOW COUNT [GAP_MS] */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* Waits up to `timeout` ms for the window to be painted; the time it was, or -1. */
static double WaitForDamage(Display* display, int damageEvent, double start, double timeout) {
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEvent + XDamageNotify) return NowMs();
    }
    const double left = start + timeout - NowMs();
    if (left <= 0) return -1;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, (int)left + 1);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: key_latency WINDOW COUNT [GAP_MS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const Window window = strtoul(argv[1], NULL, 0);
  const int count = atoi(argv[2]);
  const int gap = argc > 3 ? atoi(argv[3]) : 100;
  int damageEvent, damageError, major, minor, xtestEvent, xtestError;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
      !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
    fprintf(stderr, "key_latency: the X server lacks XDamage or XTest\n");
    return 1;
  }
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  const KeyCode key = XKeysymToKeycode(display, XK_a);
  double* times = calloc((size_t)count, sizeof *times);
  int measured = 0;
  for (int i = 0; i < count; ++i) {
    /* Whatever was painted before this key is not its painting. */
    XSync(display, False);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    const double start = NowMs();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    const double painted = WaitForDamage(display, damageEvent, start, 5000);
    if (painted >= 0) times[measured++] = painted - start;
    const double until = NowMs() + gap;
    while (NowMs() < until) {
      struct timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, NULL);
    }
  }
  if (measured == 0) {
    fprintf(stderr, "key_latency: the window never painted\n");
    return 1;
  }
  qsort(times, (size_t)measured, sizeof *times, Compare);
  const int p99 = (int)(0.99 * (measured - 1) + 0.5);
  printf("%.2f %.2f %d\n", times[(measured - 1) / 2], times[p99], count - measured);
  free(times);
  return 0;
}
