// The main window while its editor takes in a big text a slice at a time: what reads the whole
// text or lays it all out again waits until it is in.

#include <QToolButton>

#include "Memo.h"
#include "Unit1.h"

bool TForm1::Memo1Busy() const { return Memo1->TakingText(); }

void TForm1::FollowMemo1Busy() {
  connect(Memo1, &TMemo::TakingTextChanged, this, [this](bool busy) {
    // The page would hold part of the text; a new font would lay out the text under way.
    for (QToolButton* button : {ToolButton2, ToolButton8}) button->setEnabled(!busy);
    emit Memo1BusyChanged(busy);
  });
}
