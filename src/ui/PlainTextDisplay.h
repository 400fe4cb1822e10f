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

// A line may break only at a blank, so a path (which has none, or few) would run past the edge of
// the box that shows it. The text with an invisible break opportunity (a zero-width space) in
// every word longer than a few dozen characters: after each folder separator ("/", "\\", and
// "%2F", "%5C" as a private backup's name spells them) and within long runs without one;
// nothing else changes.
QString WithLineBreaks(const QString& text);
// The zero-width space WithLineBreaks inserts.
inline constexpr char16_t kLineBreakOpportunity = u'\u200B';
