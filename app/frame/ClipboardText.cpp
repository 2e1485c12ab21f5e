#include "ClipboardText.h"

#include <QtGui/qguiapplication_platform.h>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
// Last: Xlib's macros would clash with Qt's names.
#include <X11/Xlib.h>

namespace {

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// A text that comes in pieces, each decoded as it comes, so that its bytes and its text are
// never held whole at once. A UTF-8 character cut between two pieces is decoded with the later
// one: each piece is decoded up to its last byte that starts a character.
class TPieces {
 public:
  explicit TPieces(bool utf8) : utf8_(utf8) {}

  void Add(xcb_get_property_reply_t* value) {
    const QByteArrayView bytes(static_cast<const char*>(xcb_get_property_value(value)),
                               xcb_get_property_value_length(value));
    if (!utf8_) {
      Keep(QString::fromLatin1(bytes));
      return;
    }
    cut_.append(bytes);
    qsizetype start = cut_.size();
    while (start > 0 && (quint8(cut_[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) --start;  // the byte that starts the last character, which may go on
    Keep(QString::fromUtf8(QByteArrayView(cut_).first(start)));
    cut_.remove(0, start);
  }

  QStringList Finish() {
    Keep(QString::fromUtf8(cut_));
    cut_.clear();
    return std::move(text_);
  }

 private:
  void Keep(QString piece) {
    if (!piece.isEmpty()) text_.append(std::move(piece));
  }

  bool utf8_;
  QByteArray cut_;  // the bytes of a character that may go on in the next piece
  QStringList text_;
};

// Asks the owner of an X selection for its text on a connection of its own, so that what the
// owner sends (or does not send) never mixes with Qt's own events, and a late answer to one paste
// can never be taken for the next one's.
class TSelectionReader {
 public:
  TSelectionReader(const char* display, std::function<void(double)> progress)
      : connection_(xcb_connect(display, nullptr)), progress_(std::move(progress)) {
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    property_ = Atom("SHEETLOOM_PASTE");
    incr_ = Atom("INCR");
  }
  ~TSelectionReader() { xcb_disconnect(connection_); }
  TSelectionReader(const TSelectionReader&) = delete;
  TSelectionReader& operator=(const TSelectionReader&) = delete;

  QStringList Read(const char* selectionName) {
    if (xcb_connection_has_error(connection_)) return {};
    const xcb_atom_t selection = Atom(selectionName);
    const Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection), nullptr));
    if (!owner || owner->owner == XCB_NONE) return {};

    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    for (const xcb_atom_t target : {utf8, xcb_atom_t(XCB_ATOM_STRING)}) {
      xcb_convert_selection(connection_, window_, selection, target, property_, XCB_CURRENT_TIME);
      xcb_flush(connection_);
      const Owned<xcb_generic_event_t> event = WaitFor([&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return notify->requestor == window_ && notify->selection == selection;
      });
      // An owner that is silent or gone has nothing to paste.
      if (!event) return {};
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      // Refused: the owner may still have the text in the older form.
      if (notify->property == XCB_NONE) continue;
      TPieces pieces(target == utf8);
      xcb_atom_t type = XCB_NONE;
      if (!Fetch(pieces, type)) return {};
      // Some owners send what they have whatever was asked for (a picture, say): only text of
      // the kind asked for is text.
      if (type != target) return {};
      return pieces.Finish();
    }
    return {};
  }

 private:
  xcb_atom_t Atom(const char* name) {
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  // Takes the property's value and deletes it; a big text comes in pieces ("INCR"), each
  // announced by a new value and the last one empty. The INCR value is at least the text's size.
  bool Fetch(TPieces& pieces, xcb_atom_t& type) {
    bool incr = false;
    qint64 size = 0, done = 0;
    if (!TakeProperty([&](xcb_get_property_reply_t* value) {
          type = value->type;
          incr = type == incr_;
          // Some owners (xclip) give no size.
          if (incr && value->format == 32 && xcb_get_property_value_length(value) >= 4)
            size = *static_cast<const uint32_t*>(xcb_get_property_value(value));
          if (!incr) pieces.Add(value);
        }))
      return false;
    if (!incr) return true;
    for (;;) {
      const Owned<xcb_generic_event_t> event = WaitFor([&](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        return change->window == window_ && change->atom == property_ &&
               change->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!event) return false;
      qint64 length = 0;
      if (!TakeProperty([&](xcb_get_property_reply_t* value) {
            if (xcb_get_property_value_length(value) == 0) return;
            length += xcb_get_property_value_length(value);
            type = value->type;
            pieces.Add(value);
          }))
        return false;
      if (length == 0) return true;
      done += length;
      // A share of what the owner said; -1: how much is still to come is not known.
      if (progress_) progress_(size > 0 ? double(done) / double(std::max(size, done)) : -1);
    }
  }

  // Reads the property's value a part at a time, each part handed to `take` as it comes (a piece
  // of a big text is megabytes: read at once it would keep the window from answering), and
  // deletes it with the last part. A value that is empty still comes as one part.
  template <class Take>
  bool TakeProperty(Take take) {
    uint32_t offset = 0;  // in 4-byte units, as X counts
    for (;;) {
      const xcb_get_property_cookie_t asked = xcb_get_property(
          connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, kPartUnits);
      xcb_flush(connection_);
      const Owned<xcb_get_property_reply_t> value = WaitForReply(asked);
      if (!value) return false;
      take(value.get());
      if (value->bytes_after == 0) return true;
      offset += uint32_t(xcb_get_property_value_length(value.get())) / 4;
    }
  }

  // The next event that matches, or none once the owner has been silent for kOwnerSilenceMs.
  // Meanwhile the program's own events go on (painting, the window manager's pings, timers), but
  // no key or click, so nothing else starts while the paste waits.
  template <class Match>
  Owned<xcb_generic_event_t> WaitFor(Match match) {
    const QDeadlineTimer silence(kOwnerSilenceMs);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (match(event)) return Owned<xcb_generic_event_t>(event);
        std::free(event);
      }
      if (!AwaitReadable(silence)) return nullptr;
    }
  }

  // The reply to a property asked for, waiting as WaitFor does.
  Owned<xcb_get_property_reply_t> WaitForReply(xcb_get_property_cookie_t asked) {
    const QDeadlineTimer silence(kOwnerSilenceMs);
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(connection_, asked.sequence, &reply, &error)) {
        std::free(error);
        return Owned<xcb_get_property_reply_t>(static_cast<xcb_get_property_reply_t*>(reply));
      }
      if (!AwaitReadable(silence)) return nullptr;
    }
  }

  // Runs the program's events until the connection has more to read. False where it failed,
  // the time ran out, or the program is ending: a window closed meanwhile, or the session
  // ending, quits every event loop, and the paste is given up.
  bool AwaitReadable(const QDeadlineTimer& silence) {
    if (ending_ || xcb_connection_has_error(connection_) || silence.hasExpired()) return false;
    QEventLoop loop;
    bool woken = false;
    const auto wake = [&] {
      woken = true;
      loop.quit();
    };
    QSocketNotifier readable(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, wake);
    QTimer::singleShot(silence.remainingTime(), &loop, wake);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    ending_ = !woken;
    return !ending_;
  }

  // What one reply may hold: a few milliseconds' work to take in.
  static constexpr uint32_t kPartUnits = 256 * 1024;

  xcb_connection_t* connection_;
  std::function<void(double)> progress_;
  bool ending_ = false;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t property_ = XCB_NONE;
  xcb_atom_t incr_ = XCB_NONE;
};

// The display that Qt itself is connected to (it may come from -display rather than DISPLAY).
const char* QtDisplayName() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  return display ? XDisplayString(display) : nullptr;
}

}  // namespace

QStringList ReadClipboardPieces(QClipboard::Mode mode, std::function<void(double)> progress) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const bool own =
      mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
  // Only another program's X11 selection can keep a paste waiting.
  if (own || QGuiApplication::platformName() != QLatin1String("xcb")) {
    const QString text = clipboard->text(mode);
    return text.isEmpty() ? QStringList() : QStringList{text};
  }
  return TSelectionReader(QtDisplayName(), std::move(progress))
      .Read(mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD");
}
