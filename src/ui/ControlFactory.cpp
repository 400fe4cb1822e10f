#include "ui/ControlFactory.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/PlainTextDisplay.h"

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint position,
                  QWidget* field) {
  auto* label = new QLabel(caption, parent);
  ShowAsPlainText(*label);
  label->setObjectName(QLatin1String(name));
  label->move(position);
  label->adjustSize();
  if (field) NameField(*label, *field);
  return label;
}

void NameField(QLabel& label, QWidget& field) {
  label.setBuddy(&field);
  field.setAccessibleName(label.text());
  // The text field inside an editable list has the focus while the user types: a screen reader
  // announces it, by the list's label too.
  if (auto* list = qobject_cast<QComboBox*>(&field); list && list->lineEdit()) {
    list->lineEdit()->setAccessibleName(label.text());
  }
}
