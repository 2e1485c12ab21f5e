#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include "BenchSupport.h"

// Until the window answers again: posted events (layout, updates) handled, a zero timer fired
// behind them, and the window painted.
inline void Responsive(QWidget& window) {
  bool fired = false;
  QTimer::singleShot(0, &window, [&] { fired = true; });
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents);
  window.repaint();
}

// One typed character, until handled and painted, in seconds: the posted update request paints
// what the keystroke made dirty, as the window system's frame would; `fullRepaint` then also
// repaints the whole editor, the upper bound.
inline double Keystroke(QPlainTextEdit& memo, bool fullRepaint) {
  return bench::Seconds([&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&memo, &press);
    QCoreApplication::sendEvent(&memo, &release);
    QCoreApplication::sendPostedEvents();
    if (fullRepaint) memo.viewport()->repaint();
  });
}
