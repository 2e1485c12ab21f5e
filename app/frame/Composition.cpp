#include "Composition.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPointer>

namespace {

// An input method answers a reset within a round trip to its daemon; a repeat later than this
// is not taken for one.
constexpr int kRepeatWindowMs = 2000;

class TCompositionWatch : public QObject {
 public:
  using QObject::QObject;

  void Commit() {
    QObject* box = QGuiApplication::focusObject();
    if (!box || box != composing_ || word_.isEmpty()) return;
    const QString word = word_;
    QInputMethodEvent commit;
    commit.setCommitString(word);
    QCoreApplication::sendEvent(box, &commit);
    repeat_ = word;
    repeatDeadline_.setRemainingTime(kRepeatWindowMs);
    QGuiApplication::inputMethod()->reset();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::InputMethod) return false;
    const auto* input = static_cast<const QInputMethodEvent*>(event);
    if (!repeat_.isEmpty()) {
      if (IsRepeat(*input)) {
        repeat_.clear();
        return true;
      }
      // Anything else the input method says means it has moved on.
      if (!input->preeditString().isEmpty() || !input->commitString().isEmpty()) repeat_.clear();
    }
    composing_ = watched;
    word_ = input->preeditString();
    return false;
  }

 private:
  bool IsRepeat(const QInputMethodEvent& input) const {
    return !repeatDeadline_.hasExpired() && input.preeditString().isEmpty() &&
           input.replacementLength() == 0 && input.commitString() == repeat_;
  }

  QPointer<QObject> composing_;
  QString word_;    // what composing_ was last told it shows in composition
  QString repeat_;  // the word committed here, until the input method's own commit of it
  QDeadlineTimer repeatDeadline_;
};

QPointer<TCompositionWatch> watch;

}  // namespace

void WatchComposition() {
  if (watch || !qApp) return;
  watch = new TCompositionWatch(qApp);
  qApp->installEventFilter(watch);
}

void CommitComposition() {
  if (watch) watch->Commit();
}
