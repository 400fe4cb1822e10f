#include "ui/ToolWindow.h"

#include <QDialog>
#include <QLabel>

#include "ui/PlainText.h"

void SetUpToolWindow(QDialog& dialog, const char* objectName, const QString& caption, int left,
                     int top, int clientWidth, int clientHeight) {
  dialog.setObjectName(QLatin1String(objectName));
  dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog.setWindowTitle(caption);
  dialog.setFixedSize(clientWidth, clientHeight);
  dialog.move(left, top);
  dialog.setModal(true);
}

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
