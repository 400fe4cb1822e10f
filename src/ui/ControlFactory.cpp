#include "ui/ControlFactory.h"

#include <QLabel>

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
}
