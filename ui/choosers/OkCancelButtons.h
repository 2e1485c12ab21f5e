/*
 * Builds both buttons as children of the dialog, which deletes them; placing them and handling
 * their clicks is left to the caller.
 */
#pragma once

#include <QPushButton>
#include <QWidget>

// The choosers' OK (the default button) and Cancel buttons.
struct TOkCancelButtons {
  QPushButton* Ok;
  QPushButton* Cancel;

  explicit TOkCancelButtons(QWidget* dialog)
      : Ok(new QPushButton(QStringLiteral("OK"), dialog)),
        Cancel(new QPushButton(QStringLiteral("キャンセル"), dialog)) {
    Ok->setObjectName(QStringLiteral("OkButton"));
    Ok->setDefault(true);
    Cancel->setObjectName(QStringLiteral("CancelButton"));
    // Enter still presses OK while Cancel has the focus.
    Cancel->setAutoDefault(false);
  }
};
