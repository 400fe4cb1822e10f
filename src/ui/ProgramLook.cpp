/*
 * Chooses the program's font and icon and sets them for the whole application. The font starts as
 * the system's, takes a preferred family if one is installed, and gets the program's own size
 * either way. ApplyProgramLook needs the QApplication object to exist, since it reads the font
 * database.
 */
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QFontDatabase>

namespace {

// The family as the installed list spells it, or an empty string.
QString Installed(const QString& family, const QStringList& installedFamilies) {
  for (const QString& installed : installedFamilies) {
    if (installed.compare(family, Qt::CaseInsensitive) == 0) return family;
  }
  return {};
}

}  // namespace

QFont WindowsProgramFont(const QFont& systemFont, const QStringList& installedFamilies) {
  QFont font = systemFont;
  // The preferred family comes first and the fallbacks follow in order: the first one installed
  // wins, and with none the system's family stays.
  QStringList wanted = {WindowsFontFamily};
  wanted.append(WindowsFallbackFamilies);
  for (const QString& family : wanted) {
    if (!Installed(family, installedFamilies).isEmpty()) {
      font = QFont(family);
      break;
    }
  }
  // Set after the choice, because QFont(family) replaces the whole font, size included.
  font.setPointSize(WindowsFontPointSize);
  return font;
}

QFont LinuxProgramFont(const QFont& systemFont, const QStringList& installedFamilies) {
  QFont font = systemFont;
  if (!Installed(LinuxFontFamily, installedFamilies).isEmpty()) font = QFont(LinuxFontFamily);
  font.setPixelSize(ProgramFontPixelSize);
  return font;
}

QFont ProgramFont(const QFont& systemFont, const QStringList& installedFamilies) {
#ifdef Q_OS_WIN
  return WindowsProgramFont(systemFont, installedFamilies);
#else
  return LinuxProgramFont(systemFont, installedFamilies);
#endif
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
