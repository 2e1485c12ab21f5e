#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include "PageSettings.h"
#include "PageText.h"

// A page read back for editing: the settings and the body it was written from, or why it is
// not a page of this program.
struct OpenedPage {
  PageSettings Settings;  // its BodyLines stay empty: the body is in Body
  // The body as the editor holds it: the lines joined by line feeds, with one more after a last
  // line that is empty (a text's empty last piece is no line). A reference to a character that
  // would split a line there (CR, LF, U+2028, U+2029, and U+FDD0 and U+FDD1, which text
  // documents take for frame marks) stays as it is written: as text it writes the same bytes.
  QString Body;
  QString Refusal;  // why the page is not read, one line; empty when it is
  QString Message;  // the same in Japanese for the error box, as the help page words it

  bool IsRead() const { return Refusal.isEmpty(); }
};

// The most characters that a box of the window holds (Qt's own limit for a line edit): a page
// whose title, font face, background picture or width holds more is none that it wrote.
constexpr qsizetype kMostBoxCharacters = 32767;

// Reads a page of this program's template, the inverse of PageTemplate and the page text: every
// line of the head is exactly what the template writes for the settings read from it (so the
// three font rules and the two background colours agree), every line ends in CR LF, every body
// line in "<br>", and the three closing lines end the page. Text is decoded as browsers decode
// it, and a byte that they decode as an error (U+FFFD) refuses the page, which the encoder
// never writes; a reference becomes its character only where it is what the encoder writes for
// that character, so anything typed that looks like one stays as typed. Written, read and written
// again, any page gives the same bytes. The page comes in pieces of any size and is never held
// whole, and every byte is checked as it comes: the page is refused at the first byte that shows
// it is none of ours, a line that grows past what the window holds included. What is kept is
// the head's lines, each within a box's length, and the body as the editor will hold it.
class PageReader {
 public:
  PageReader();

  // Takes the next piece of the page; false once the page is refused (nothing more is needed).
  bool Feed(QByteArrayView bytes);
  // After the last piece: the page, or why it is refused.
  OpenedPage Finish();

 private:
  enum class Part { Head, Body, Foot, End };

  void StartLine();
  void Take(QByteArrayView bytes);
  void TakeText(QByteArrayView bytes);
  void EndLine();
  void EndHeadLine();
  void EndBodyLine();
  void ReadHead();
  void Refuse(const QString& reason, const QString& message);
  void RefuseLine(const QString& reason, const QString& message);
  void RefuseFixedLine();
  void RefuseUndecodedLine();
  void RefuseLongField();

  QList<QByteArray> fixedHead_;  // the head of a page of the initial settings
  QList<QByteArray> foot_;
  qsizetype longestSetting_ = 0;  // the longest a colour line of the head can be
  QList<QByteArray> head_;        // the head's lines read so far
  QList<QByteArray> repeated_;    // the head written for the settings read so far
  Part part_ = Part::Head;
  qsizetype line_ = 0;  // the line being read, from 0
  qsizetype footLine_ = 0;
  qsizetype bodyLines_ = 0;
  bool lastLineEmpty_ = false;
  bool refused_ = false;
  OpenedPage page_;

  // The line being read.
  qsizetype taken_ = 0;  // its bytes so far
  bool cr_ = false;      // the last of them is a CR, which ends the line if a line feed follows
  bool fixed_ = false;   // it can only be `want_`, its CR included
  QByteArray want_;
  int field_ = -1;               // the head's field that it holds, by its place in their table
  QByteArray raw_;               // its bytes, in the head but for a fixed line
  QString text_;                 // the field's text
  qsizetype bodyMark_ = 0;       // where the body stood before the line
  qsizetype bodyLineStart_ = 0;  // where the line's text starts in the body
  std::optional<PageTextReader> textReader_;
};

// The whole page in memory. A seam for the tests and the fuzzer; the program reads files.
OpenedPage ReadPage(QByteArrayView bytes);
// Text fit for one line of a message: control characters (a file name may hold any) shown as "?".
QString OneLineText(QString text);
// The page file, by its name as given (relative to the current directory), read in pieces. A
// file that cannot be opened or read, a folder and anything else that is not a regular file are
// refused like a page that is not one of ours. Nothing on disk is changed.
OpenedPage ReadPageFile(const QString& fileName);

// The body lines that the preview writes for the editor's text `body`. A seam for the tests and
// the fuzzer, which compare a page read back with the one written.
QStringList BodyLines(QStringView body);
