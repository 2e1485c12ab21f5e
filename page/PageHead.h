#pragma once

#include <QtGlobal>
#include <cstddef>

// The lines of the page's head, in the order they are written and read back: fixed text, or a
// setting with the fixed text before and after it. A setting on more than one line is set by
// its first and repeated by the others.
struct HeadLine {
  enum Kind : quint8 {
    Fixed,             // `before` is the whole line
    Title,             // the title, as HTML text
    ColourAndSize,     // the text colour ";font-size:" the size in points
    Face,              // the font face, as CSS text
    BackgroundColour,  // the editor's background colour
    BackgroundImage,   // the background picture's name, as CSS text
    Width,             // the main column's width, as CSS text
  };
  Kind kind;
  const char* before;
  const char* after = "";
};

inline constexpr HeadLine kPageHead[] = {
    {HeadLine::Fixed, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"},
    {HeadLine::Fixed, "<html lang=\"ja\">"},
    {HeadLine::Fixed, "<head>"},
    {HeadLine::Fixed,
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"},
    {HeadLine::Title, "<title>", "</title>"},
    {HeadLine::Fixed, "<style type=\"text/css\">"},
    {HeadLine::Fixed, "<!--"},
    {HeadLine::Fixed, "a{text-decoration:none;color:#804000;"},
    {HeadLine::Fixed, "font-weight:bold;}"},
    {HeadLine::Fixed, "a:hover{color:#ff8000;font-weight:bold;}"},
    {HeadLine::ColourAndSize, "body{color:", "pt;"},
    {HeadLine::Face, "line-height:160%;font-family:", ";"},
    {HeadLine::BackgroundColour, "background-color:", ";"},
    {HeadLine::BackgroundImage, "background-image:url(\"", "\");"},
    {HeadLine::Fixed, "scrollbar-base-color: #ffffff;"},
    {HeadLine::Fixed, "scrollbar-3dlight-color: #cdcdcd;"},
    {HeadLine::Fixed, "scrollbar-arrow-color:#0000ad;"},
    {HeadLine::Fixed, "scrollbar-dark-shadow-color:#cdcdcd;"},
    {HeadLine::BackgroundColour, "scrollbar-face-color:", ";"},
    {HeadLine::Fixed, "scrollbar-highlight-color:#ffffff;"},
    {HeadLine::Fixed, "scrollbar-shadow-color:#cdcdcd;}"},
    {HeadLine::ColourAndSize, "table{color:", "pt;"},
    {HeadLine::Face, "line-height:160%;font-family:", ";}"},
    {HeadLine::Width, "#main{width:", ";text-align:left;"},
    {HeadLine::ColourAndSize, "color:", "pt;"},
    {HeadLine::Face, "line-height:160%;font-family:", ";}"},
    {HeadLine::Fixed, "-->"},
    {HeadLine::Fixed, "</style>"},
    {HeadLine::Fixed, "</head>"},
    {HeadLine::Fixed, ""},
    {HeadLine::Fixed, "<body>"},
    {HeadLine::Fixed, "<div align=\"center\">"},
    {HeadLine::Fixed, "<div id=\"main\"><br>"},
};
inline constexpr qsizetype kPageHeadLines = qsizetype(std::size(kPageHead));

// The first line of a kind: the one that sets it. -1 for none.
constexpr qsizetype FirstHeadLine(HeadLine::Kind kind) {
  for (qsizetype i = 0; i < kPageHeadLines; ++i)
    if (kPageHead[i].kind == kind) return i;
  return -1;
}
