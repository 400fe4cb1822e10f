#include "ui/Unit6.h"

#include "ui/ToolWindow.h"

TForm6::TForm6(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form6", QStringLiteral("Запрос"), 286, 141, 255, 180);
}

TForm6::~TForm6() = default;
