#include "ui/Unit3.h"

#include "ui/ToolWindow.h"

TForm3::TForm3(ProgramWindows& windows, QWidget* parent) : QDialog(parent), m_windows(windows) {
  SetUpToolWindow(*this, "Form3", QStringLiteral("Информация о предприятии - "), 372, 46, 552, 305);
}

TForm3::~TForm3() = default;
