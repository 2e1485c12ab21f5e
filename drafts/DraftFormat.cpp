/*
 * Builds the bytes that stand before and after a draft's text, and takes a whole file apart again.
 * ParseDraft works from both ends: fixed offsets at the front give the version and the record's
 * length, fixed offsets from the end give the unit count, line count and hash, and the text is
 * what lies between. Writing and reading share the size constants and SetUp, so both follow one
 * layout.
 */
#include "DraftFormat.h"

#include <QDataStream>
#include <QIODevice>
#include <QTimeZone>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char kMagic[] = "SHEETLOOM DRAFT\n";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
constexpr quint32 kVersion = 1;
constexpr qsizetype kPrefixSize = kMagicSize + 4 + 4;
constexpr qsizetype kHashSize = 32;
// Counts the hash too, while DraftTrailer returns only the 16 bytes before it.
constexpr qsizetype kTrailerSize = 8 + 8 + kHashSize;

// The record holds no field names or tags, so operator>> must read the same fields in the same
// order and types.
QDataStream& operator<<(QDataStream& out, const TDraftState& s) {
  return out << s.Written.toMSecsSinceEpoch() << s.Edit1 << s.Edit2 << s.Edit3 << s.Edit4
             << s.ComboBox1 << s.FontName << s.FontHeight << s.FontPoints << s.Bold << s.Italic
             << s.Underline << s.StrikeOut << s.Script << s.FontColorIsRole << s.FontColorRole
             << s.FontColor << s.BackgroundColor << s.CaretPosition << s.CaretAnchor;
}

QDataStream& operator>>(QDataStream& in, TDraftState& s) {
  qint64 written = 0;
  in >> written >> s.Edit1 >> s.Edit2 >> s.Edit3 >> s.Edit4 >> s.ComboBox1 >> s.FontName >>
      s.FontHeight >> s.FontPoints >> s.Bold >> s.Italic >> s.Underline >> s.StrikeOut >>
      s.Script >> s.FontColorIsRole >> s.FontColorRole >> s.FontColor >> s.BackgroundColor >>
      s.CaretPosition >> s.CaretAnchor;
  s.Written = QDateTime::fromMSecsSinceEpoch(written, QTimeZone::utc());
  return in;
}

// Pins how strings and numbers are encoded, whatever Qt version or machine runs the code.
void SetUp(QDataStream& stream) {
  stream.setVersion(QDataStream::Qt_6_4);
  stream.setByteOrder(QDataStream::LittleEndian);
}

template <class Number>
void AppendLittleEndian(QByteArray& bytes, Number value) {
  char raw[sizeof(Number)];
  qToLittleEndian(value, raw);
  bytes.append(raw, sizeof raw);
}

bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

QByteArray DraftPrefix(const TDraftState& state) {
  // Serialized first, because its length goes in front of it.
  QByteArray record;
  {
    QDataStream stream(&record, QIODevice::WriteOnly);
    SetUp(stream);
    stream << state;
  }
  QByteArray prefix(kMagic, kMagicSize);
  AppendLittleEndian(prefix, kVersion);
  AppendLittleEndian(prefix, quint32(record.size()));
  prefix += record;
  return prefix;
}

QByteArray DraftTrailer(quint64 textUnits, qint64 lines) {
  QByteArray trailer;
  AppendLittleEndian(trailer, textUnits);
  AppendLittleEndian(trailer, lines);
  return trailer;
}

std::optional<TDraftContents> ParseDraft(QByteArrayView file, QString* error) {
  const qint64 size = file.size();
  if (size < kPrefixSize + kTrailerSize) {
    Fail(error, u"the file is cut short"_s);
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const uchar*>(file.data());
  const auto bytes = [&](qint64 offset, qint64 length) { return file.sliced(offset, length); };
  if (bytes(0, kMagicSize) != QByteArrayView(kMagic, kMagicSize)) {
    Fail(error, u"it is not a draft"_s);
    return std::nullopt;
  }
  const quint32 version = qFromLittleEndian<quint32>(data + kMagicSize);
  // Checked before the hash, so that a file of another version is reported as that and not as
  // damaged.
  if (version != kVersion) {
    Fail(error, u"it is of another format version (%1)"_s.arg(version));
    return std::nullopt;
  }
  const qint64 hashed = size - kHashSize;
  if (QCryptographicHash::hash(bytes(0, hashed), kDraftHash) != bytes(hashed, kHashSize)) {
    Fail(error, u"it is cut short or damaged"_s);
    return std::nullopt;
  }
  const quint32 stateSize = qFromLittleEndian<quint32>(data + kMagicSize + 4);
  // Signed 64-bit, so a record length larger than the file gives a negative number instead of
  // wrapping. A 100-byte file with a 20-byte record leaves 100 - 24 - 48 - 20 = 8 bytes, which
  // must match a count of 4 units.
  const qint64 textBytes = size - kPrefixSize - kTrailerSize - qint64(stateSize);
  const auto units = qFromLittleEndian<quint64>(data + size - kTrailerSize);
  const auto lines = qFromLittleEndian<qint64>(data + size - kTrailerSize + 8);
  if (textBytes < 0 || textBytes % 2 != 0 || quint64(textBytes / 2) != units || lines < 0) {
    Fail(error, u"its parts do not fit together"_s);
    return std::nullopt;
  }
  TDraftContents contents;
  const QByteArray stateBytes = bytes(kPrefixSize, stateSize).toByteArray();
  QDataStream stream(stateBytes);
  SetUp(stream);
  stream >> contents.State;
  // Bytes left over in the record are refused just as missing ones are.
  if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
    Fail(error, u"its state record cannot be read"_s);
    return std::nullopt;
  }
  // The size is bounded by the file's own, since the units were matched against it above. The text
  // is copied, so the contents outlive `file`.
  contents.Text.resize(qsizetype(units));
  qFromLittleEndian<quint16>(data + kPrefixSize + stateSize, qsizetype(units),
                             contents.Text.data());
  contents.Lines = lines;
  return contents;
}
