#include "ui/Unit5.h"

#include "ui/ToolWindow.h"

TForm5::TForm5(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form5", QStringLiteral("Запрос"), 87, 120, 844, 337);
}

TForm5::~TForm5() = default;
