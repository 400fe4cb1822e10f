#include "ui/Unit2.h"

#include "ui/ToolWindow.h"

TForm2::TForm2(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form2", QStringLiteral("Добавить предприятие"), 337, 106, 554, 382);
}

TForm2::~TForm2() = default;
