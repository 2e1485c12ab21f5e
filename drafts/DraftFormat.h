#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <optional>

// What a draft keeps of the window besides the editor's text: every box, the editor's font
// (its colour either fixed or standing for a palette role) and background colour, and the caret.
struct TDraftState {
  QDateTime Written;  // when the draft was written; set by the writer
  QString Edit1, Edit2, Edit3, Edit4, ComboBox1;
  QString FontName;
  qint32 FontHeight = 16;  // pixels
  qint32 FontPoints = 0;   // above 0: the size in points, which the height only approximates
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  qint32 Script = 0;
  bool FontColorIsRole = false;
  qint32 FontColorRole = 0;
  quint32 FontColor = 0;  // ARGB
  quint32 BackgroundColor = 0xffffffff;
  qint64 CaretPosition = 0, CaretAnchor = 0;

  friend bool operator==(const TDraftState&, const TDraftState&) = default;
};

// A draft read back whole and found intact.
struct TDraftContents {
  TDraftState State;
  QString Text;      // the editor's blocks, separated by U+000A
  qint64 Lines = 0;  // the editor's hard lines, as the page counts them
};

// The file: a magic line, the format version and the length of the state record, the state
// record, the editor's text as UTF-16 (little-endian, every unit as it is, so that nothing the
// editor can hold is changed on the way), then the text's length in units, its line count and a
// hash of everything before the hash. A file cut anywhere, or changed in any byte, fails the hash.

// The hash that ends the file.
inline constexpr QCryptographicHash::Algorithm kDraftHash = QCryptographicHash::Blake2b_256;
// What comes before the text: the magic line, the version, the state record's length and the
// record.
QByteArray DraftPrefix(const TDraftState& state);
// What comes after the text, before the hash.
QByteArray DraftTrailer(quint64 textUnits, qint64 lines);
// A draft file's bytes, whole: its contents, or nothing and the reason in `error` where it is
// cut short, damaged or of another format version.
std::optional<TDraftContents> ParseDraft(QByteArrayView file, QString* error = nullptr);
