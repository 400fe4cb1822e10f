#include "ui/PlainTextDisplay.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

QString PlainToolTip(const QString& text) {
  // QToolTip has no plain text mode: the text is escaped into markup that shows it as it is.
  return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void ShowAsPlainText(QLabel& label) { label.setTextFormat(Qt::PlainText); }

void ShowAsPlainText(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }
