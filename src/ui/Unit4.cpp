#include "ui/Unit4.h"

#include "ui/ToolWindow.h"

TForm4::TForm4(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form4", QStringLiteral("О программе"), 192, 107, 474, 98);
}

TForm4::~TForm4() = default;
