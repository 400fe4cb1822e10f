#pragma once
// Texts from the data file or the keyboard reach the screen as plain text. Tooltips, labels and
// message boxes guess "rich text" by themselves, so a stored "<img src=...>" would make them open
// a file: every such place goes through here.

#include <QString>

class QLabel;
class QMessageBox;

// A tooltip that shows `text` exactly, markup, blanks and tabs all as they are, in lines that
// fit the screen.
QString PlainToolTip(const QString& text);

// Sets the label or the box to show its text as it is.
void ShowAsPlainText(QLabel& label);
void ShowAsPlainText(QMessageBox& box);
