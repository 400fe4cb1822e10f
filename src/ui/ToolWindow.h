#pragma once
// The common frame and controls of the program's dialogs.

#include <QPoint>
#include <QString>

class QDialog;
class QLabel;
class QWidget;

// A tool-window frame (narrow caption bar, fixed size), the caption, the frame's screen position
// and the client area's size.
void SetUpToolWindow(QDialog& dialog, const char* objectName, const QString& caption, int left,
                     int top, int clientWidth, int clientHeight);

// A label at its position, sized to its caption. With a field, the label names it: it is the
// field's buddy and gives the name screen readers announce (an editable drop-down list would
// otherwise be announced by the text it holds).
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint position,
                  QWidget* field = nullptr);

// Makes the label name the field, as above.
void NameField(QLabel& label, QWidget& field);
