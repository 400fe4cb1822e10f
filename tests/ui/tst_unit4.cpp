// The About window: what it says, where, and how it is opened and left.
#include <QAction>
#include <QLabel>
#include <QtTest>

#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit4.h"

// Checks the About window's fixed content on a bare TForm4, then its opening through the main
// window's N2 menu action, where it must be modal, be hidden once closed and be the same object
// each time.
class TestUnit4 : public QObject {
  Q_OBJECT

 private slots:
  void namesTheProgramItsVersionAndDeveloper() {
    TForm4 form;
    QCOMPARE(form.windowTitle(), QString("О программе"));
    QCOMPARE(form.pos(), QPoint(192, 107));
    QCOMPARE(form.size(), QSize(474, 98));
    QVERIFY(form.windowFlags().testFlag(Qt::Tool));
    // Two labels and nothing else.
    QCOMPARE(form.findChildren<QWidget*>().size(), 2);
    QCOMPARE(form.Label1->text(), QString("Программа Реестрон 1.0"));
    QCOMPARE(form.Label1->pos(), QPoint(24, 32));
    QCOMPARE(form.Label2->text(), QString("Разработчик студент Квотлин"));
    QCOMPARE(form.Label2->pos(), QPoint(24, 56));
    // A label narrower than its size hint would clip its text, so the width is checked against the
    // hint, not a fixed number.
    for (const QLabel* label : {form.Label1, form.Label2}) {
      QVERIFY(label->width() >= label->sizeHint().width());
    }
  }

  void menuOpensItModallyAgainAndAgain() {
    ScratchFolder dir;
    MessageBoxCatcher boxes;  // no data file: its error box
    Program program(dir / "in.clt");
    TForm1& main = program.MainWindow();
    TForm4* about = program.Windows().Form4;
    // The second pass shows that closing left the window fit to be opened again.
    for (int time = 0; time < 2; ++time) {
      QCOMPARE(ModalWindowOpenedBy([&] { main.N2->trigger(); }), about);
      QVERIFY(!about->isVisible());
    }
  }
};

QTEST_MAIN(TestUnit4)
#include "tst_unit4.moc"
