#pragma once
// The look all the program's windows share: the font their layouts were made for and the
// program's icon.

#include <QFont>
#include <QIcon>
#include <QStringList>

// The windows are laid out in pixels for a narrow font 11 pixels high. PT Sans (Debian's
// fonts-paratype) at that size has letters about as wide as that font's, so the longest value
// list items fit their fields; the system's font is wider and cuts them.
inline const QString ProgramFontFamily = QStringLiteral("PT Sans");
inline constexpr int ProgramFontPixelSize = 11;

// PT Sans at 11 pixels when it is one of the installed families, otherwise the system's font
// at that size.
QFont ProgramFont(const QFont& systemFont, const QStringList& installedFamilies);

// The program's icon, in the sizes the package installs.
QIcon ProgramIcon();

// Sets the font and the icon for the whole application, before any window is made.
void ApplyProgramLook();
