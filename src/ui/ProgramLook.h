#pragma once
// The look all the program's windows share: the font their layouts were made for and the
// program's icon.

#include <QFont>
#include <QIcon>
#include <QStringList>

// The windows are laid out in pixels for MS Sans Serif at 8 points, the font they were drawn in: a
// narrow font 11 pixels high at the usual 96 dots an inch.
//
// On Windows they use that font where the system has it, else the nearest of the system's UI
// fonts (Microsoft Sans Serif is MS Sans Serif redrawn as an outline font; Tahoma is the UI font
// that followed it), else the system's own font, all at 8 points, so that they grow with the
// system's text scale as the original's did.
inline const QString WindowsFontFamily = QStringLiteral("MS Sans Serif");
inline const QStringList WindowsFallbackFamilies = {QStringLiteral("Microsoft Sans Serif"),
                                                    QStringLiteral("Tahoma")};
inline constexpr int WindowsFontPointSize = 8;

// Elsewhere, PT Sans (Debian's fonts-paratype) at 11 pixels has letters about as wide as MS Sans
// Serif's, so the longest value list items fit their fields; the system's font is wider and cuts
// them.
inline const QString LinuxFontFamily = QStringLiteral("PT Sans");

// The font this build's windows are drawn in, and its height in pixels at 96 dots an inch.
#ifdef Q_OS_WIN
inline const QString ProgramFontFamily = WindowsFontFamily;
#else
inline const QString ProgramFontFamily = LinuxFontFamily;
#endif
inline constexpr int ProgramFontPixelSize = 11;

// The choice on Windows: MS Sans Serif, else the first installed fallback, else the system's
// font, at 8 points.
QFont WindowsProgramFont(const QFont& systemFont, const QStringList& installedFamilies);
// The choice elsewhere: PT Sans when it is installed, otherwise the system's font, at 11 pixels.
QFont LinuxProgramFont(const QFont& systemFont, const QStringList& installedFamilies);
// The choice of the system the program is built for.
QFont ProgramFont(const QFont& systemFont, const QStringList& installedFamilies);

// The program's icon, in the sizes the package installs.
QIcon ProgramIcon();

// Sets the font and the icon for the whole application, before any window is made.
void ApplyProgramLook();
