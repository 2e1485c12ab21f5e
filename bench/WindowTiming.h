#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

// Until the window answers again: posted events (layout, updates) handled, a zero timer fired
// behind them, and the window painted.
inline void Responsive(QWidget& window) {
  bool fired = false;
  QTimer::singleShot(0, &window, [&] { fired = true; });
  while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents);
  window.repaint();
}
