#include "PageTemplate.h"

#include "ColorToHtmlHex.h"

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
  // The three rules that carry the editor font repeat the same colour, size and face.
  auto colorAndSize = [&](const char* before) {
    Begin(before);
    Add(textColor.constData());
    Add(";font-size:");
    Add(s.FontSize);
    End("pt;");
  };

  Whole("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  Whole("<html lang=\"ja\">");
  Whole("<head>");
  Whole("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">");
  Begin("<title>");
  Html(s.Title);
  End("</title>");
  Whole("<style type=\"text/css\">");
  Whole("<!--");
  Whole("a{text-decoration:none;color:#804000;");
  Whole("font-weight:bold;}");
  Whole("a:hover{color:#ff8000;font-weight:bold;}");
  colorAndSize("body{color:");
  Begin("line-height:160%;font-family:");
  Css(s.FontName);
  End(";");
  Begin("background-color:");
  Add(backgroundColor.constData());
  End(";");
  Begin("background-image:url(\"");
  Css(s.BackgroundImage);
  End("\");");
  Whole("scrollbar-base-color: #ffffff;");
  Whole("scrollbar-3dlight-color: #cdcdcd;");
  Whole("scrollbar-arrow-color:#0000ad;");
  Whole("scrollbar-dark-shadow-color:#cdcdcd;");
  Begin("scrollbar-face-color:");
  Add(backgroundColor.constData());
  End(";");
  Whole("scrollbar-highlight-color:#ffffff;");
  Whole("scrollbar-shadow-color:#cdcdcd;}");
  colorAndSize("table{color:");
  Begin("line-height:160%;font-family:");
  Css(s.FontName);
  End(";}");
  Begin("#main{width:");
  Css(s.Width);
  End(";text-align:left;");
  colorAndSize("color:");
  Begin("line-height:160%;font-family:");
  Css(s.FontName);
  End(";}");
  Whole("-->");
  Whole("</style>");
  Whole("</head>");
  Whole("");
  Whole("<body>");
  Whole("<div align=\"center\">");
  Whole("<div id=\"main\"><br>");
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
