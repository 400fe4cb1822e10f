/*
 * The constructor does all the work here: it sets up the window first, then places two fixed
 * texts, without handlers or state.
 */
#include "ui/Unit4.h"

#include <QLabel>

#include "ui/ControlFactory.h"
#include "ui/ToolWindow.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  SetUpToolWindow(*this, "Form4", QStringLiteral("О программе"), 192, 107, 474, 98);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Программа Реестрон 1.0"), {24, 32});
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Разработчик студент Квотлин"), {24, 56});
}

TForm4::~TForm4() = default;
