/*
 * Swallows printable key presses made with Alt but without Ctrl, through one filter on the
 * application object, which sees events before their receivers do.
 */
#include "AltKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

void TAltKeyFilter::Install() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || application->findChild<TAltKeyFilter*>(QString(), Qt::FindDirectChildrenOnly))
    return;
  application->installEventFilter(new TAltKeyFilter(application));
}

bool TAltKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  const bool alt = (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier);
  // True ends the event here: Alt+A stops, while Alt+Left, which has no text, goes on.
  return alt && !key->text().isEmpty() && key->text().front().isPrint();
}
