/*
 * Turns page settings and body lines into encoded page lines, each built directly in the sink's
 * buffer. Head lines come from the kPageHead table: its fixed text before and after, with the
 * setting that its kind selects encoded in between. Call WriteHead, then WriteBodyLine for each
 * line, then WriteFoot; the order is not checked here.
 */
#include "PageTemplate.h"

#include "ColorToHtmlHex.h"
#include "PageHead.h"

// Points line_ into the sink's buffer. Add, Html and Css dereference it unchecked, so they may run
// only between Begin and End.
void PageTemplate::Begin(const char* literal, qsizetype sizeHint) {
  line_ = &sink_.BeginLine(sizeHint);
  line_->append(literal);
}

void PageTemplate::End(const char* literal) {
  line_->append(literal);
  line_ = nullptr;
  sink_.EndLine();
}

void PageTemplate::WriteHead(const PageSettings& s) {
  const QByteArray textColor = ColorToHtmlHex(s.TextColour).toLatin1();
  const QByteArray backgroundColor = ColorToHtmlHex(s.BackgroundColour).toLatin1();
  for (const HeadLine& line : kPageHead) {
    Begin(line.before);
    switch (line.kind) {
      case HeadLine::Fixed:
        break;
      case HeadLine::Title:
        Html(s.Title);
        break;
      case HeadLine::ColourAndSize:
        // A size of 12 gives the colour and then ";font-size:12"; a unit can only come from
        // line.after.
        Add(textColor.constData());
        Add(";font-size:");
        Add(s.FontSize);
        break;
      case HeadLine::Face:
        // Style sheet values need CSS escapes, since a reference such as &#xHEX; is not decoded
        // there.
        Css(s.FontName);
        break;
      case HeadLine::BackgroundColour:
        Add(backgroundColor.constData());
        break;
      case HeadLine::BackgroundImage:
        Css(s.BackgroundImage);
        break;
      case HeadLine::Width:
        Css(s.Width);
        break;
    }
    End(line.after);
  }
}

void PageTemplate::WriteBodyLine(QStringView line) {
  // Two bytes a character at most, but for references; then "<br>".
  line_ = &sink_.BeginLine(2 * line.size() + 4);
  Html(line, "<br>");
  line_ = nullptr;
  sink_.EndLine();
}

void PageTemplate::WriteFoot() {
  Whole("</div></div>");
  Whole("</body>");
  Whole("</html>");
}

void WritePage(LineSink& sink, const PageSettings& settings) {
  PageTemplate page(sink);
  page.WriteHead(settings);
  for (const QString& line : settings.BodyLines) page.WriteBodyLine(line);
  page.WriteFoot();
}

QList<QByteArray> PageLines(const PageSettings& settings) {
  ListSink sink;
  WritePage(sink, settings);
  return sink.lines;
}
