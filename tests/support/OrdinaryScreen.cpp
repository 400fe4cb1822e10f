// Compiled into every window test program, so that it runs whichever helpers a test uses.
#include <QByteArray>
#include <QtGlobal>

namespace {

// The window tests run on an offscreen screen of an ordinary size, 1280x1024, however they are
// started: Qt's offscreen default, 800x800, is narrower than the main window, which would be
// shrunk to fit it. This runs before main(), before the application reads the variable.
[[maybe_unused]] const bool kOrdinaryScreen = [] {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG);
  }
  return true;
}();

}  // namespace
