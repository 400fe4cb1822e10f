// The program's entry: the application, its windows in their order, the message loop.
#include <QApplication>

#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
  // Before any window exists, so that every text Qt gives the windows is in Russian.
  LoadQtTranslation(application);
  // The data file is looked up in the working folder, not beside the program.
  Program program("in.clt");
  program.MainWindow().show();
  return QApplication::exec();
}
