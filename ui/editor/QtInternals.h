#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

#include "QtPrivateUsed.h"

class QTextDocument;
class QTextLayout;
class QTextOption;

// What the editor takes from Qt's private code, all of it, and the public way where the build
// does not use it. This is the one module that includes a private header of Qt's.
//
// Checked with Qt 6.4.2 (Debian 12) and Qt 6.8.2 (Debian 13). The build uses the private code
// only on those versions (CMake option SHEETLOOM_QT_PRIVATE: AUTO, ON, OFF); on any other it
// takes the public ways, slower but right: each block's text for the document's text, and Qt's
// own layout for long blocks. What it relies on, in those versions:
// - QTextDocumentPrivate: the document's text is one buffer of fragments, found by position
//   (`find`) or walked in order (`begin`..`end`), each holding `size_array[0]` characters from
//   its `stringPosition` in `buffer()`; block separators are U+2029 in that text, and the last
//   character of the text ends no line.
// - QTextEngine and its LayoutData: `layoutData->memory` begins with one QCharAttributes per
//   character of `layoutData->string` once `ensureSpace` has made room for a glyph, and
//   `haveCharAttributes` says they are there; `attributes()` reads them; `itemize()` splits the
//   string into `layoutData->items` without shaping; `lines` is the layout's list of QScriptLine,
//   which a layout draws, hit-tests and measures from, and `invalidate()` and `clearLineData()`
//   let go of the text and of the lines.
// - QScriptLine's fields (from, length, trailing spaces, ascent, descent, leading, widths) and
//   its height (ascent and descent, and the leading where it is included and positive).
// - QFontEngine: a layout's item whose engine is a QFontEngine::Multi draws a glyph in a fallback
//   font where the glyph's top byte is not 0.
// - QUnicodeTools::initCharAttributes gives what a QTextLayout works out for a paragraph that is
//   one run of text: grapheme and line breaks (with the Hangul tailoring) and white space. It
//   is the same in both versions; its tailoring of the Indic scripts, Thai, Tibetan, Myanmar and
//   Khmer is done run by run.
namespace QtInternals {

#ifdef SHEETLOOM_QT_PRIVATE_USED
inline constexpr bool kUsed = true;
#else
inline constexpr bool kUsed = false;
#endif

// Calls `piece` with the document's text from `from` to `to`, in order, block separators
// included (U+2029). With the private code a piece is a fragment of the document's storage,
// read in place; else it is a block's text, or the separator. A view is valid during its call.
void ForEachPiece(const QTextDocument& document, int from, int to,
                  const std::function<void(QStringView piece)>& piece);

// The document's text from `from` to `to`, read as ForEachPiece reads it.
QString Text(const QTextDocument& document, int from, int to);

#ifdef SHEETLOOM_QT_PRIVATE_USED

// What a text layout works out for a character: grapheme and line breaks, white space. Opaque:
// Qt's QCharAttributes, a byte.
struct CharAttributes {
  std::uint8_t bits = 0;
  bool operator==(const CharAttributes&) const = default;
};
// A break opportunity before the character.
bool LineBreak(CharAttributes attributes);

// Fills `out`, room for `text.size()` attributes and one more, with the attributes of `text` as
// one run of text.
void WorkOutAttributes(QStringView text, CharAttributes* out);

// What a text layout keeps of a line, in Qt's units (1/64 pixel), without its position.
struct LineData {
  int from = 0, length = 0, trailingSpaces = 0;
  bool hasTrailingSpaces = false, leadingIncluded = false;
  int ascent = 0, descent = 0, leading = 0, width = 0, textWidth = 0, textAdvance = 0;
  // QTextLine::height(): whole pixels.
  float Height() const;
};

// A layout's own: each takes a QTextLayout that is being or has been laid out.

// Hands the layout the attributes of its text, between beginLayout and the first line, so that
// it does not work them out again. False where it could not take them.
bool GiveAttributes(QTextLayout& layout, const CharAttributes* attributes);
// The attributes the layout worked out (for its whole text).
const CharAttributes* Attributes(const QTextLayout& layout);
LineData Line(const QTextLayout& layout, int line);
// Calls `run` with each run of the laid-out text that shares a script run with a glyph drawn
// by a fallback font.
void ForEachFallbackRun(const QTextLayout& layout,
                        const std::function<void(int from, int to)>& run);

// A block's layout takes lines worked out elsewhere as its own.
// Lets go of the layout's text and lines, so that the text it shared can be edited in place.
void Release(QTextLayout& layout);
// Gives the layout `count` lines, each `line(i)`, placed at `x` and below the one before as Qt's
// plain-text layout places them; itemized, not shaped: Qt shapes only what it draws or measures.
// `text` is the layout's text, shared with it unless the option shows marks (then the layout
// reads its own). `sameText`: the layout was last given this very text, whose items, and what
// was shaped of them, stay. `attributes`: the text's, where known.
void GiveLines(QTextLayout& layout, const QTextOption& option, const QString& text, bool sameText,
               const CharAttributes* attributes, std::size_t count, qreal x,
               const std::function<LineData(std::size_t)>& line);

#endif

}  // namespace QtInternals
