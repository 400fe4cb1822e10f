#pragma once
// The common frame of the program's dialogs and the one way their controls are made.

#include <QLatin1String>
#include <QPoint>
#include <QRect>
#include <QString>
#include <utility>

class QDialog;
class QLabel;
class QWidget;

// A tool-window frame (narrow caption bar, fixed size), the caption, the frame's screen position
// and the client area's size.
void SetUpToolWindow(QDialog& dialog, const char* objectName, const QString& caption, int left,
                     int top, int clientWidth, int clientHeight);

// A control of the given type in parent, with its object name and its place. The arguments go
// to the control's constructor before the parent: a button's caption, a group box's title.
template <typename Control, typename... Arguments>
Control* MakeControl(QWidget* parent, const char* name, QRect geometry, Arguments&&... arguments) {
  auto* control = new Control(std::forward<Arguments>(arguments)..., parent);
  control->setObjectName(QLatin1String(name));
  control->setGeometry(geometry);
  return control;
}

// A label at its position, sized to its caption. With a field, the label names it: it is the
// field's buddy and gives the name screen readers announce (an editable drop-down list would
// otherwise be announced by the text it holds).
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint position,
                  QWidget* field = nullptr);

// Makes the label name the field, as above.
void NameField(QLabel& label, QWidget& field);
