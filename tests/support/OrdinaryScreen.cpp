// Compiled into every window test program, so that it runs whichever helpers a test uses.
#include <QByteArray>
#include <QtGlobal>

namespace {

// The window tests run on an offscreen screen of an ordinary size, 1280x1024, however they are
// started: Qt's offscreen default, 800x800, is narrower than the main window, which would be
// shrunk to fit it. This runs before main(), before the application reads the variable.
[[maybe_unused]] const bool kOrdinaryScreen = [] {
#ifdef Q_OS_WIN
  // Under wine a Windows program gets no variable whose name begins with QT_: the tests' Qt
  // settings come as REESTRON_TEST_QT_... and become the QT_ ones here.
  for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_FONTDIR", "QT_SCALE_FACTOR"}) {
    const QByteArray passed = qgetenv(QByteArray("REESTRON_TEST_") + name);
    if (!passed.isEmpty()) qputenv(name, passed);
  }
#endif
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG);
  }
  return true;
}();

}  // namespace
