#include "ui/Unit4.h"

#include <QLabel>

#include "ui/ToolWindow.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QPoint position) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  label->move(position);
  label->adjustSize();
  return label;
}

}  // namespace

TForm4::TForm4(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form4", QStringLiteral("О программе"), 192, 107, 474, 98);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Программа Реестрон 1.0"), {24, 32});
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Разработчик студент Квотлин"), {24, 56});
}

TForm4::~TForm4() = default;
