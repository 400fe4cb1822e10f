#include "ui/ProgramLook.h"

#include <QApplication>
#include <QFontDatabase>

QFont ProgramFont(const QFont& systemFont, const QStringList& installedFamilies) {
  QFont font = systemFont;
  if (installedFamilies.contains(ProgramFontFamily, Qt::CaseInsensitive)) {
    font = QFont(ProgramFontFamily);
  }
  font.setPixelSize(ProgramFontPixelSize);
  return font;
}

void ApplyProgramLook() {
  QApplication::setFont(ProgramFont(QApplication::font(), QFontDatabase::families()));
}
