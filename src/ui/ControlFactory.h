#pragma once
// The one way the windows make their controls: each with its object name, its place, and a label
// that names the field it stands beside.

#include <QLatin1String>
#include <QPoint>
#include <QRect>
#include <QString>
#include <utility>

class QLabel;
class QWidget;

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
