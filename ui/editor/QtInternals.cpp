/*
 * Reads a stretch of a document's text piece by piece, and moves character attributes and line
 * measurements into and out of a text layout's engine. ForEachPiece has two builds, one over the
 * document's storage and one over its blocks, and Text joins the pieces of whichever is compiled;
 * the rest exists only with Qt's private code. There, WorkOutAttributes fills an array in the form
 * GiveAttributes copies into a layout, and Line reads a finished line in the form GiveLines turns
 * back into a layout's own. The layout's engine holds all the state; nothing is kept here between
 * calls.
 */
#include "QtInternals.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#ifdef SHEETLOOM_QT_PRIVATE_USED
#include <QtCore/private/qunicodetools_p.h>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qtextdocument_p.h>
#include <QtGui/private/qtextengine_p.h>
#include <QTextLayout>
#include <cmath>
#endif

namespace QtInternals {

#ifdef SHEETLOOM_QT_PRIVATE_USED

// Asking each block for its text looks the block up in the document's tree and copies it: the
// fragments of the storage are read in place instead.
void ForEachPiece(const QTextDocument& document, int from, int to,
                  const std::function<void(QStringView piece)>& piece) {
  if (from >= to) return;
  const QTextDocumentPrivate* storage = QTextDocumentPrivate::get(&document);
  // This shares the buffer's characters rather than copying them, and holds them while the views
  // into them are handed out.
  const QString buffer = storage->buffer();
  auto it = storage->find(from);
  // Only the first fragment can be entered midway. With fragments of 8 and 10 characters and the
  // range 5 to 12, the first piece has min(8 - 5, 7) = 3 characters, the second, from offset 0,
  // min(10, 4) = 4.
  int offset = from - int(it.position());
  for (; from < to && it != storage->end(); ++it) {
    const QTextFragmentData* fragment = it.value();
    const int length = std::min(int(fragment->size_array[0]) - offset, to - from);
    piece(QStringView(buffer).sliced(fragment->stringPosition + offset, length));
    from += length;
    offset = 0;
  }
}

#else

void ForEachPiece(const QTextDocument& document, int from, int to,
                  const std::function<void(QStringView piece)>& piece) {
  for (QTextBlock block = document.findBlock(from); block.isValid() && from < to;
       block = block.next()) {
    const QString text = block.text();
    // Equal to the text's length when the range starts on the separator itself: for "abc" at
    // position 0 and `from` 3, no text is passed, only the separator. Later blocks are entered at
    // 0, as `from` has stepped over the separator before them.
    const int inBlock = from - block.position();
    if (inBlock < text.size()) {
      const int length = std::min(int(text.size()) - inBlock, to - from);
      piece(QStringView(text).sliced(inBlock, length));
      from += length;
    }
    if (from < to) {
      piece(u"\u2029");  // the block's separator, as the document's text holds it
      ++from;
    }
  }
}

#endif

// An empty or reversed range gives an empty string: neither build of ForEachPiece then calls back.
QString Text(const QTextDocument& document, int from, int to) {
  QString text;
  text.reserve(std::max(0, to - from));
  ForEachPiece(document, from, to, [&](QStringView piece) { text.append(piece); });
  return text;
}

#ifdef SHEETLOOM_QT_PRIVATE_USED

// Arrays of one type are read as arrays of the other by cast, so elements must have the same size.
static_assert(sizeof(CharAttributes) == sizeof(QCharAttributes));

namespace {

const QCharAttributes* Qt(const CharAttributes* attributes) {
  return reinterpret_cast<const QCharAttributes*>(attributes);
}

// Takes the raw fixed-point values, so that a line passed through here and ToQt comes back
// unrounded. The position is left out; GiveLines works it out anew.
LineData FromQt(const QScriptLine& line) {
  return {line.from,
          line.length,
          line.trailingSpaces,
          bool(line.hasTrailingSpaces),
          bool(line.leadingIncluded),
          line.ascent.value(),
          line.descent.value(),
          line.leading.value(),
          line.width.value(),
          line.textWidth.value(),
          line.textAdvance.value()};
}

QScriptLine ToQt(const LineData& data) {
  QScriptLine line;
  line.from = data.from;
  line.length = data.length;
  line.trailingSpaces = static_cast<unsigned short>(data.trailingSpaces);
  line.hasTrailingSpaces = data.hasTrailingSpaces;
  line.leadingIncluded = data.leadingIncluded;
  line.ascent = QFixed::fromFixed(data.ascent);
  line.descent = QFixed::fromFixed(data.descent);
  line.leading = QFixed::fromFixed(data.leading);
  line.width = QFixed::fromFixed(data.width);
  line.textWidth = QFixed::fromFixed(data.textWidth);
  line.textAdvance = QFixed::fromFixed(data.textAdvance);
  return line;
}

}  // namespace

bool LineBreak(CharAttributes attributes) {
  return reinterpret_cast<const QCharAttributes&>(attributes).lineBreak;
}

// Passing no script items makes this one run, with no tailoring by script.
void WorkOutAttributes(QStringView text, CharAttributes* out) {
  QUnicodeTools::initCharAttributes(
      text, nullptr, 0, reinterpret_cast<QCharAttributes*>(out),
      QUnicodeTools::CharAttributeOptions(QUnicodeTools::GraphemeBreaks |
                                          QUnicodeTools::LineBreaks | QUnicodeTools::WhiteSpaces |
                                          QUnicodeTools::HangulLineBreakTailoring));
}

// Goes through QScriptLine so that Qt's own rule decides whether the leading counts. Ascent 800
// and descent 200 without leading make 1000/64 = 15.625, so 16 pixels.
float LineData::Height() const { return float(ToQt(*this).height().ceil().toReal()); }

// The count comes from the layout's own string, so `attributes` must hold at least that many. The
// engine's memory is read only after ensureSpace, which may move it.
bool GiveAttributes(QTextLayout& layout, const CharAttributes* attributes) {
  QTextEngine* engine = layout.engine();
  const qsizetype length = engine->layoutData ? engine->layoutData->string.size() : 0;
  // Room for the attributes comes with room for a first glyph.
  if (length == 0 || !engine->ensureSpace(1)) return false;
  std::copy(Qt(attributes), Qt(attributes) + length,
            reinterpret_cast<QCharAttributes*>(engine->layoutData->memory));
  // Without this flag the engine would work the attributes out again over those just copied.
  engine->layoutData->haveCharAttributes = true;
  return true;
}

// The result points into the engine's memory, so it lasts only until the layout is released or its
// memory grows.
const CharAttributes* Attributes(const QTextLayout& layout) {
  return reinterpret_cast<const CharAttributes*>(layout.engine()->attributes());
}

LineData Line(const QTextLayout& layout, int line) {
  return FromQt(layout.engine()->lines.at(line));
}

void ForEachFallbackRun(const QTextLayout& layout,
                        const std::function<void(int from, int to)>& run) {
  const QTextEngine* engine = layout.engine();
  if (!engine->layoutData) return;
  for (const QScriptItem& item : engine->layoutData->items) {
    // An item without glyphs has not been shaped yet, so nothing is known of its fonts and it is
    // passed over.
    if (item.num_glyphs == 0 || engine->fontEngine(item)->type() != QFontEngine::Multi) continue;
    const QGlyphLayout glyphs = engine->shapedGlyphs(&item);
    bool fallback = false;
    for (int glyph = 0; glyph < glyphs.numGlyphs && !fallback; ++glyph)
      fallback = glyphs.glyphs[glyph] >> 24;
    // One fallback glyph is enough to report the whole item: 0x02000041 >> 24 is 2, which ends the
    // search.
    if (fallback) run(item.position, item.position + engine->length(&item));
  }
}

void Release(QTextLayout& layout) { layout.engine()->invalidate(); }

void GiveLines(QTextLayout& layout, const QTextOption& option, const QString& text, bool sameText,
               const CharAttributes* attributes, std::size_t count, qreal x,
               const std::function<LineData(std::size_t)>& line) {
  QTextEngine* engine = layout.engine();
  // The length is only a cross-check; that the characters are the same rests on the caller's
  // `sameText`.
  const bool itemized = sameText && engine->layoutData && !engine->layoutData->items.isEmpty() &&
                        engine->layoutData->string.size() == text.size();
  if (!itemized) {
    layout.setTextOption(option);
    engine->invalidate();
    // Where Qt's layout would copy the text out of the document (it adds nothing to it unless it
    // shows marks).
    if (!(option.flags() &
          (QTextOption::ShowLineAndParagraphSeparators | QTextOption::ShowDocumentTerminator))) {
      engine->layoutData = new QTextEngine::LayoutData();
      engine->layoutData->string = text;
    }
  }
  // Needed even when the items are kept, since the loop below appends and would otherwise add to
  // the old lines.
  engine->clearLineData();
  // Returns at once if the items are still there, which keeps their shaped glyphs.
  engine->itemize();
  // The attributes the caret moves by and measures with: Qt would work them out for the whole
  // block at the first caret move. (The glyphs' room grows as shaping needs it, for the text
  // shown.)
  if (attributes && !engine->layoutData->haveCharAttributes &&
      engine->layoutData->string.size() == text.size())
    GiveAttributes(layout, attributes);
  qreal y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    QScriptLine placed = ToQt(line(i));
    placed.x = QFixed::fromReal(x);
    placed.y = QFixed::fromReal(y);
    engine->lines.append(placed);
    y += placed.height().ceil().toReal();
    // The height leaves a negative leading out, so it is taken off here. With height 15.625 and
    // leading -1.5, the next line starts 16 - 1 = 15 pixels lower.
    if (placed.leading < 0) y += std::ceil(placed.leading.toReal());
  }
}

#endif

}  // namespace QtInternals
