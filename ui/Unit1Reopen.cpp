// The main window's side of reopening a page: the page's settings checked against what the
// window can hold, then put into the boxes and the editor.

#include <QComboBox>
#include <QLineEdit>

#include "FontDialog.h"
#include "Memo.h"
#include "Unit1.h"

using namespace Qt::Literals::StringLiterals;

QString TForm1::LoadPage(const PageSettings& settings, QString body, const QString& fileName,
                         QString* message) {
  const auto refuse = [message](const QString& reason, const QString& japanese) {
    if (message) *message = japanese;
    return reason;
  };
  struct Box {
    QLineEdit* box;
    const QString* text;
    QStringView name, japanese;
  };
  const Box boxes[] = {
      {Edit1, &settings.Title, u"title", u"ページタイトル"},
      {Edit2, &fileName, u"file name", u"ファイル名"},
      {Edit3, &settings.BackgroundImage, u"background picture's name", u"背景画像のファイル名"},
      {ComboBox1->lineEdit(), &settings.Width, u"width", u"文字列の幅"}};
  for (const Box& b : boxes) {
    const QString most = QString::number(b.box->maxLength());
    if (b.text->size() > b.box->maxLength())
      return refuse(u"the %1 is longer than its box holds (%2 characters)"_s.arg(b.name, most),
                    u"%1が長すぎます (%2 文字まで)"_s.arg(b.japanese, most));
  }
  if (settings.FontSize < 1)
    return refuse(u"the font size %1pt is none the editor can take"_s.arg(settings.FontSize),
                  u"フォントの大きさ %1pt は入力欄で使えません"_s.arg(settings.FontSize));
  // The window's initial font with the page's face, size and colour: the page has no style.
  TFontValue font = Memo1InitialFont();
  font.Name = settings.FontName;
  font.Points = settings.FontSize;
  // Height only approximates a size in points.
  font.Height = PointsToPixels(settings.FontSize, Memo1->logicalDpiY());
  font.Color = TColorValue(
      QColor(settings.TextColour.Red, settings.TextColour.Green, settings.TextColour.Blue));
  // Qt takes a comma for a list of faces and trims blanks at either end.
  if (font.ToQFont().family() != settings.FontName)
    return refuse(u"the font face \"%1\" is none the editor can take"_s.arg(settings.FontName),
                  u"フォント「%1」は入力欄で使えません"_s.arg(settings.FontName));

  Edit1->setText(settings.Title);
  Edit2->setText(fileName);
  Edit3->setText(settings.BackgroundImage);
  ComboBox1->setEditText(settings.Width);
  SetMemo1Font(font);
  const Colour& background = settings.BackgroundColour;
  SetMemo1Background(QColor(background.Red, background.Green, background.Blue));
  Memo1->LoadText(std::move(body), u"ページを読み込んでいます…"_s);
  return {};
}
