// The look every window shares: the font it is drawn in, with the longest texts of the value
// lists measured against the fields that show them (each one is seen whole, not cut at the
// field's right edge), and the program's icon.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QtTest>
#include <memory>
#include <thread>
#include <vector>

#include "domain/ValueLists.h"
#include "registry/QueryRules.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramLook.h"
#include "ui/ProgramWindows.h"
#include "ui/StringConversion.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"
#include "ui/WorkProgress.h"

namespace {

template <std::size_t N>
QStringList Texts(const std::array<std::u16string_view, N>& items) {
  QStringList texts;
  for (const std::u16string_view item : items) texts.append(ToQString(item));
  return texts;
}

QStringList Captions(const decltype(QueryKinds)& kinds) {
  QStringList captions;
  for (const QueryKind& kind : kinds) captions.append(ToQString(kind.Caption));
  return captions;
}

// How many pixels of the text the field shows: the distance the cursor travels from the text's
// start to its end, each end scrolled into view. A text that fits is not scrolled, so the
// distance is its whole width; a longer one is scrolled and the distance is the field's width.
int ShownWidth(QLineEdit& edit, const QString& text) {
  edit.setText(text);
  edit.setCursorPosition(static_cast<int>(text.size()));
  edit.grab();  // the field scrolls to its cursor when it paints
  const int end = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  edit.setCursorPosition(0);
  edit.grab();
  const int start = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  return end - start;
}

}  // namespace

class TestProgramLook : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFontDatabase::families().contains(ProgramFontFamily),
             qPrintable(ProgramFontFamily +
                        " is not installed (on Linux fonts-paratype, under wine fonts-wine; "
                        "scripts/setup.sh installs them)"));
    m_program = std::make_unique<Program>(m_dir / "in.clt");
  }

  void everyWindowUsesTheProgramFont() {
    const ProgramWindows& w = m_program->Windows();
    const std::vector<QWidget*> windows = {w.Form1, w.Form2, w.Form3, w.Form4, w.Form5, w.Form6};
    for (QWidget* window : windows) {
      QList<QWidget*> widgets = window->findChildren<QWidget*>();
      widgets.append(window);
      for (QWidget* widget : widgets) {
        const QFontInfo font(widget->font());
        QVERIFY2(font.family() == ProgramFontFamily && font.pixelSize() == ProgramFontPixelSize,
                 qPrintable(widget->objectName() + " in " + window->objectName() + ": " +
                            font.family() + " " + QString::number(font.pixelSize())));
      }
    }
  }

  void longestListItemsFitTheirFields_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("texts");
    const QStringList ownership = Texts(OwnershipForms);
    const QStringList industries = Texts(Industries);
    const QStringList competition = Texts(CompetitionLevels);
    QTest::newRow("add: ownership") << "Form2"
                                    << "ComboBox1" << ownership;
    QTest::newRow("add: industry") << "Form2"
                                   << "ComboBox2" << industries;
    QTest::newRow("add: competition") << "Form2"
                                      << "ComboBox3" << competition;
    QTest::newRow("details: ownership") << "Form3"
                                        << "Edit9" << ownership;
    QTest::newRow("details: industry") << "Form3"
                                       << "Edit11" << industries;
    QTest::newRow("details: competition") << "Form3"
                                          << "Edit10" << competition;
    // The query's value selector, 241 pixels wide, is narrower than the three longest industries
    // in any font about as wide as the one the windows were laid out for; its ownership forms
    // fit.
    QTest::newRow("query: kind") << "Form6"
                                 << "ComboBox1" << Captions(QueryKinds);
    QTest::newRow("query: ownership") << "Form6"
                                      << "ComboBox2" << ownership;
  }

  void longestListItemsFitTheirFields() {
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QStringList, texts);
    const ProgramWindows& w = m_program->Windows();
    QWidget* const windows[] = {w.Form2, w.Form3, w.Form6};
    QWidget* form = nullptr;
    for (QWidget* candidate : windows) {
      if (candidate->objectName() == window) form = candidate;
    }
    QVERIFY(form);
    QWidget* const widget = form->findChild<QWidget*>(field);
    QVERIFY(widget);
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (auto* box = qobject_cast<QComboBox*>(widget)) edit = box->lineEdit();
    QVERIFY(edit);

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QString before = edit->text();
    const QFontMetrics metrics(edit->font());
    for (const QString& text : texts) {
      const int width = metrics.horizontalAdvance(text);
      const int shown = ShownWidth(*edit, text);
      QVERIFY2(shown >= width,
               qPrintable(QStringLiteral("\"%1\" is %2 px wide; %3 of %4 px shows %5")
                              .arg(text)
                              .arg(width)
                              .arg(field)
                              .arg(widget->width())
                              .arg(shown)));
    }
    edit->setText(before);
    form->hide();
  }

  void everyWindowShowsTheProgramsIcon() {
    const QIcon icon = QApplication::windowIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{48, 48}, {256, 256}}));
    // The icon the package installs, pixel for pixel.
    for (const int size : {48, 256}) {
      const QString file = QStringLiteral(ICON_FOLDER "/reestron-%1.png").arg(size);
      QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
               QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    const ProgramWindows& w = m_program->Windows();
    for (QWidget* window : {static_cast<QWidget*>(w.Form1), static_cast<QWidget*>(w.Form2),
                            static_cast<QWidget*>(w.Form6)}) {
      QCOMPARE(window->windowIcon().pixmap(48).toImage(), icon.pixmap(48).toImage());
    }
  }

  // Every window the program makes carries a title: its own, or over long work the program's
  // name, as the main window's title begins; and every kind of message box it shows has one.
  void everyWindowHasATitle() {
    const ProgramWindows& w = m_program->Windows();
    QList<QWidget*> windows = {w.Form1, w.Form2, w.Form3, w.Form4, w.Form5, w.Form6};
    for (QWidget* window : QApplication::topLevelWidgets()) {
      const Qt::WindowType type = window->windowType();
      if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) windows.append(window);
    }
    for (QWidget* window : windows) {
      QVERIFY2(!window->windowTitle().isEmpty(),
               qPrintable(window->objectName() + " " + window->metaObject()->className()));
    }

    MessageBoxCatcher boxes;
    ShowPlainMessage(w.Form1, QStringLiteral("Предприятие не выбрано"));
    ShowErrorBox(w.Form1, QStringLiteral("Ошибка"));
    AskOkCancel(w.Form1, QStringLiteral("Information"), QStringLiteral("Удалить предприятие?"));
    ShowOutOfMemoryBox(w.Form1);
    QCOMPARE(boxes.Boxes().size(), std::size_t{4});
    for (const CaughtBox& box : boxes.Boxes()) QVERIFY2(!box.Title.isEmpty(), qPrintable(box.Text));

    // The progress window, once the work has taken long enough for it.
    WorkProgress progress(*w.Form1, QStringLiteral("Загрузка данных..."));
    std::this_thread::sleep_for(WorkProgress::kDelay);
    progress.Tick(1, 2);
    QWidget* const shown = QApplication::activeModalWidget();
    QVERIFY(shown != nullptr && shown->objectName() == QStringLiteral("ProgressWindow"));
    QCOMPARE(shown->windowTitle(), QStringLiteral("Реестрон"));
    QVERIFY(w.Form1->windowTitle().startsWith(shown->windowTitle() + u' '));
  }

  void aMissingFontFallsBackToTheSystemFont_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("family");
    QTest::newRow("installed") << QStringList{"DejaVu Sans", "PT Sans"} << "PT Sans";
    QTest::newRow("named in other case") << QStringList{"pt sans"} << "PT Sans";
    QTest::newRow("missing") << QStringList{"DejaVu Sans", "PT Sans Narrow"} << "System Sans";
    QTest::newRow("no fonts at all") << QStringList{} << "System Sans";
    // MS Sans Serif is the Windows build's font, not the Linux one's.
    QTest::newRow("only MS Sans Serif") << QStringList{"MS Sans Serif"} << "System Sans";
  }

  void aMissingFontFallsBackToTheSystemFont() {
    QFETCH(QStringList, installed);
    QFETCH(QString, family);
    QFont system(QStringLiteral("System Sans"));
    system.setPointSize(10);
    const QFont font = LinuxProgramFont(system, installed);
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pixelSize(), ProgramFontPixelSize);
  }

  // On Windows: MS Sans Serif at 8 points where the system has it, the nearest UI font where it
  // does not. A pure choice, so it is checked on every system.
  void windowsTakesMsSansSerifOrTheNearestUiFont_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("family");
    QTest::newRow("MS Sans Serif")
        << QStringList{"Tahoma", "MS Sans Serif", "Microsoft Sans Serif"} << "MS Sans Serif";
    QTest::newRow("named in other case") << QStringList{"ms sans serif"} << "MS Sans Serif";
    QTest::newRow("Microsoft Sans Serif")
        << QStringList{"Segoe UI", "Tahoma", "Microsoft Sans Serif"} << "Microsoft Sans Serif";
    QTest::newRow("Tahoma") << QStringList{"Segoe UI", "Tahoma"} << "Tahoma";
    QTest::newRow("none of them") << QStringList{"Segoe UI", "PT Sans"} << "System UI";
    QTest::newRow("no fonts at all") << QStringList{} << "System UI";
  }

  void windowsTakesMsSansSerifOrTheNearestUiFont() {
    QFETCH(QStringList, installed);
    QFETCH(QString, family);
    QFont system(QStringLiteral("System UI"));
    system.setPointSize(9);
    const QFont font = WindowsProgramFont(system, installed);
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSize(), WindowsFontPointSize);
  }

  // The build's own choice is the one of its system.
  void theProgramFontIsTheChoiceOfItsSystem() {
    const QFont system = QApplication::font();
    const QStringList installed = QFontDatabase::families();
#ifdef Q_OS_WIN
    QCOMPARE(ProgramFont(system, installed), WindowsProgramFont(system, installed));
#else
    QCOMPARE(ProgramFont(system, installed), LinuxProgramFont(system, installed));
#endif
  }

 private:
  ScratchFolder m_dir;
  MessageBoxCatcher m_boxes;  // the missing data file's error box
  std::unique_ptr<Program> m_program;
};

QTEST_MAIN(TestProgramLook)
#include "tst_programlook.moc"
