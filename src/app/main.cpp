// The program's entry: the application, its windows in their order, the message loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"

namespace {

// Memory that runs out where no window can report it (Qt itself failing to start) ends the
// program with the message on standard error and a failure status.
[[noreturn]] void EndOnUnhandledError() {
  bool outOfMemory = false;
  if (const std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  if (outOfMemory) {
    std::fputs("Out of memory.\n", stderr);
    std::_Exit(EXIT_FAILURE);
  }
  std::abort();
}

}  // namespace

int main(int argc, char* argv[]) {
  std::set_terminate(EndOnUnhandledError);
  if (!MemoryAvailable(kMemoryToStart)) {
    std::fputs("Out of memory.\n", stderr);
    return EXIT_FAILURE;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
  // Before any window exists, so that every text Qt gives the windows is in Russian.
  LoadQtTranslation(application);
  // Room for the error box, should memory run out once the program runs.
  KeepMemoryReserve();
  // The data file is looked up in the working folder, not beside the program.
  Program program("in.clt");
  program.MainWindow().show();
  return QApplication::exec();
}
