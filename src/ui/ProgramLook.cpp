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

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/reestron/icons/reestron-48.png"), QSize(48, 48));
  icon.addFile(QStringLiteral(":/reestron/icons/reestron-256.png"), QSize(256, 256));
  return icon;
}

void ApplyProgramLook() {
  QApplication::setFont(ProgramFont(QApplication::font(), QFontDatabase::families()));
  QApplication::setWindowIcon(ProgramIcon());
}
