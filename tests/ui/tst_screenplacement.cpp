// Windows kept on their screen: where each one fits it keeps its place and size; where it does
// not (a 1280x1024 screen at a scale of 1.5 or 2), it moves in and, if need be, shrinks. The
// test runs at each scale (QT_SCALE_FACTOR) on an offscreen screen of 1280x1024 pixels.
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/ScreenPlacement.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

class TestScreenPlacement : public QObject {
  Q_OBJECT

 private slots:
  void placement_data() {
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 853, 683);
    // Frames of 2 pixels at the sides and the bottom and 20 at the top, as below.
    QTest::newRow("fits: stays") << QRect(110, 140, 474, 98) << screen << QRect(110, 140, 474, 98);
    QTest::newRow("fits exactly") << QRect(2, 20, 849, 661) << screen << QRect(2, 20, 849, 661);
    QTest::newRow("past the right edge: moves left")
        << QRect(339, 126, 554, 382) << screen << QRect(297, 126, 554, 382);
    QTest::newRow("past the bottom: moves up")
        << QRect(10, 500, 300, 300) << screen << QRect(10, 381, 300, 300);
    QTest::newRow("above and left of the screen: moves in")
        << QRect(-50, -5, 300, 200) << screen << QRect(2, 20, 300, 200);
    QTest::newRow("wider than the screen: shrinks to it")
        << QRect(110, 140, 856, 433) << screen << QRect(2, 140, 849, 433);
    QTest::newRow("larger than the screen both ways")
        << QRect(110, 140, 1000, 900) << screen << QRect(2, 20, 849, 661);
    QTest::newRow("on a second screen: stays on it")
        << QRect(1000, 140, 554, 382) << QRect(853, 0, 853, 683) << QRect(1000, 140, 554, 382);
    QTest::newRow("on a second screen, past its right edge")
        << QRect(1500, 140, 554, 382) << QRect(853, 0, 853, 683) << QRect(1150, 140, 554, 382);
  }

  void placement() {
    QFETCH(QRect, client);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(PlaceOnScreen(client, QMargins(2, 20, 2, 2), available), placed);
  }

  void windowsStayOnTheScreen_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::newRow("main window") << 1 << QPoint(108, 120) << QSize(856, 0);
    QTest::newRow("add dialog") << 2 << QPoint(337, 106) << QSize(554, 382);
    QTest::newRow("details dialog") << 3 << QPoint(372, 46) << QSize(552, 305);
    QTest::newRow("About window") << 4 << QPoint(192, 107) << QSize(474, 98);
    QTest::newRow("result window") << 5 << QPoint(87, 120) << QSize(844, 337);
    QTest::newRow("query dialog") << 6 << QPoint(286, 141) << QSize(255, 180);
  }

  void windowsStayOnTheScreen() {
    QFETCH(int, window);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QScreen* const screen = QGuiApplication::primaryScreen();
    // In device pixels, up to the rounding of the scaled size.
    const QSizeF pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
    QVERIFY2(qAbs(pixels.width() - 1280) <= 1 && qAbs(pixels.height() - 1024) <= 1,
             "the offscreen screen is not 1280x1024 (its configuration file)");
    const QRect available = screen->availableGeometry();

    ScratchFolder dir;
    MessageBoxCatcher boxes;  // the missing data file's error box
    Program program(dir / "in.clt");
    const ProgramWindows& w = program.Windows();
    QWidget* const windows[] = {w.Form1, w.Form2, w.Form3, w.Form4, w.Form5, w.Form6};
    QWidget& form = *windows[window - 1];
    if (size.height() == 0) size.setHeight(form.height());  // the main window's menu bar adds to it

    // Shown twice: a dialog is hidden between openings and must come back on the screen.
    for (int time = 0; time < 2; ++time) {
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      const QRect frame = form.frameGeometry();
      QVERIFY2(available.contains(frame),
               qPrintable(QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(available.width())
                              .arg(available.height())));
      const QMargins margins(
          form.geometry().left() - frame.left(), form.geometry().top() - frame.top(),
          frame.right() - form.geometry().right(), frame.bottom() - form.geometry().bottom());
      const QSize room = available.marginsRemoved(margins).size();
      // No smaller than the screen makes it, and where it fits, where it was put.
      QCOMPARE(form.size(), size.boundedTo(room));
      if (available.contains(QRect(position, size).marginsAdded(margins))) {
        QCOMPARE(form.pos(), position);
      }
      form.hide();
    }
  }
};

QTEST_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
