// The program's entry: the application, its windows in their order, the message loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef _WIN32
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>
#endif

#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/PaintThreads.h"
#include "ui/ProgramWindows.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"

#ifndef _WIN32
namespace {

// Outside a desktop session nothing sets XDG_RUNTIME_DIR, and Qt warns of it on every start.
// A folder of the user's own that only the user may enter is what a session would give.
void GiveRuntimeFolder() {
  if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
  const char* temp = std::getenv("TMPDIR");
  std::string path = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/runtime-" +
                     std::to_string(::getuid());
  ::mkdir(path.c_str(), 0700);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
    return;  // someone else's, or open to others: Qt says so itself
  }
  ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

// Qt gives the window manager the title twice: as UTF-8, and as the legacy title, which Xlib
// converts from the locale's encoding while Qt hands it UTF-8 whatever the locale. Under a
// locale that is not UTF-8 (none set at all, say) the legacy title came out garbled.
void TakeUtf8Characters() {
  if (std::string(::nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace
#endif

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
#ifdef __GLIBC__
  // Every thread that allocates would otherwise get a heap of its own, each keeping 64 MiB of
  // the address space: under a limit of it, Qt's threads alone would take the room the data and
  // the windows need. One heap serves them all; the program does its work on one thread.
  mallopt(M_ARENA_MAX, 1);
#endif
#ifndef _WIN32
  GiveRuntimeFolder();
#endif
  if (!MemoryAvailable(kMemoryToStart)) {
    std::fputs("Out of memory.\n", stderr);
    return EXIT_FAILURE;
  }
  QApplication application(argc, argv);
  // Painting waits for threads that must be started while there is room: before the register is
  // loaded, and while nothing else has taken the room measured above. Without them the program
  // ends at once: an ordinary exit would wait for the thread that never started.
  if (!StartPaintThreads()) {
    std::fputs("Out of memory.\n", stderr);
    std::_Exit(EXIT_FAILURE);
  }
#ifndef _WIN32
  TakeUtf8Characters();
#endif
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
