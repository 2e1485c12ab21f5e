// The main window's side of its draft: what changes the draft, and the window's state copied
// into a draft record and back.

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <climits>

#include "Memo.h"
#include "Unit1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The colour is stored twice: as a palette role if it is a system colour, and as a plain RGB value
// resolved against the application's palette. DraftFont can then fall back on the RGB value when
// the role cannot be used.
void StoreFont(const TFontValue& font, TDraftState& state) {
  state.FontName = font.Name;
  state.FontHeight = font.Height;
  state.FontPoints = font.Points;
  state.Bold = font.Bold;
  state.Italic = font.Italic;
  state.Underline = font.Underline;
  state.StrikeOut = font.StrikeOut;
  state.Script = font.Script;
  state.FontColorIsRole = font.Color.IsSystem();
  state.FontColorRole = font.Color.Role();
  state.FontColor = font.Color.Resolve(QPalette()).rgba();
}

// A draft's font; a field out of range (the draft may come from another build) takes what the
// window starts with.
TFontValue DraftFont(const TDraftState& state, int initialHeight) {
  TFontValue font;
  font.Name = state.FontName;
  // A height of 0 or less gives way to the caller's height, and negative points become 0.
  font.Height = state.FontHeight > 0 ? state.FontHeight : initialHeight;
  font.Points = std::max(state.FontPoints, 0);
  font.Bold = state.Bold;
  font.Italic = state.Italic;
  font.Underline = state.Underline;
  font.StrikeOut = state.StrikeOut;
  // The range check comes before the cast, so a number such as -1 never becomes an enum value and
  // gives Any instead.
  font.Script = state.Script >= 0 && state.Script < QFontDatabase::WritingSystemsCount
                    ? QFontDatabase::WritingSystem(state.Script)
                    : QFontDatabase::Any;
  font.Color = state.FontColorIsRole && state.FontColorRole >= 0 &&
                       state.FontColorRole < QPalette::NColorRoles
                   ? TColorValue::System(QPalette::ColorRole(state.FontColorRole))
                   : TColorValue(QColor::fromRgba(state.FontColor));
  return font;
}

}  // namespace

// Needs the boxes and the editor to exist already, as it connects the pointers' current values. No
// signal for the editor's text itself is connected here.
void TForm1::ConnectDraftSignals() {
  for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4})
    connect(box, &QLineEdit::textChanged, this, &TForm1::DraftStateChanged);
  connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::DraftStateChanged);
  connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TForm1::DraftStateChanged);
  connect(Memo1, &QPlainTextEdit::selectionChanged, this, &TForm1::DraftStateChanged);
}

const QTextDocument& TForm1::Memo1Document() const { return *Memo1->document(); }

TDraftState TForm1::DraftState() const {
  TDraftState state;
  state.Edit1 = Edit1->text();
  state.Edit2 = Edit2->text();
  state.Edit3 = Edit3->text();
  state.Edit4 = Edit4->text();
  state.ComboBox1 = ComboBox1->currentText();
  StoreFont(Memo1Font, state);
  state.BackgroundColor = Memo1->palette().color(QPalette::Base).rgba();
  const QTextCursor cursor = Memo1->textCursor();
  // Position and anchor are both kept so that a selection keeps its direction: anchor 10 with
  // position 4 is six characters selected backwards.
  state.CaretPosition = cursor.position();
  state.CaretAnchor = cursor.anchor();
  return state;
}

void TForm1::RestoreDraft(const TDraftState& state, const QString& text) {
  Edit1->setText(state.Edit1);
  Edit2->setText(state.Edit2);
  Edit3->setText(state.Edit3);
  Edit4->setText(state.Edit4);
  ComboBox1->setEditText(state.ComboBox1);
  // Font and background go in before the text, since a new font would lay out again a text already
  // loading.
  SetMemo1Font(DraftFont(state, Memo1Font.Height));
  SetMemo1Background(QColor::fromRgba(state.BackgroundColor));
  // The editor keeps the caret within the text.
  const auto caret = [](qint64 at) -> int { return int(std::clamp<qint64>(at, 0, INT_MAX)); };
  // The anchor goes before the caret position. Both are clamped before narrowing to int, so -5
  // becomes 0.
  Memo1->LoadText(text, u"下書きを復元しています…"_s, caret(state.CaretAnchor),
                  caret(state.CaretPosition));
  // Emitted once more at the end because setText raises no signal for a box whose text is
  // unchanged.
  emit DraftStateChanged();
}
