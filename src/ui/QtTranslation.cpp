/*
 * Tries one translator on each folder in order and installs it from the first that loads.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

bool LoadQtTranslation(QCoreApplication& application) {
  const QStringList folders = {
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  // The application owns it, because an installed translator must outlive this call.
  auto* translator = new QTranslator(&application);
  for (const QString& folder : folders) {
    if (translator->load(QStringLiteral("qtbase_ru"), folder)) {
      return QCoreApplication::installTranslator(translator);
    }
  }
  // Nothing loaded, so it goes now instead of staying until the application ends.
  delete translator;
  return false;
}
