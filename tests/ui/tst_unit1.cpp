// The main window: loading, the table, deleting, column widths, the error box.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "registry/IoError.h"
#include "support/FaultyFileSystem.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"

namespace {

// The texts of a table row, or of the header when row is -1.
QStringList RowTexts(const QTableView& table, int row) {
  // Reads through the model rather than the painted cells, so it works on a window that was never
  // shown. The column count comes from the model, which makes a missing or extra column fail the
  // list comparisons.
  QStringList texts;
  for (int column = 0; column < table.model()->columnCount(); ++column) {
    texts.append(row < 0 ? table.model()->headerData(column, Qt::Horizontal).toString()
                         : table.model()->index(row, column).data().toString());
  }
  return texts;
}

const QStringList kEmptyRow = {"", "", "", "", ""};

}  // namespace

// Each test builds a whole Program over a data file in its own scratch folder and checks three
// things against each other: the table, the register and the file's size. A MessageBoxCatcher is
// created before the Program, because loading already happens during construction and may report
// an error. CurrentRow counts from 1, while the table model's rows count from 0.
class TestUnit1 : public QObject {
  Q_OBJECT

 private:
  // Needs m_dir, which init sets before each test; it must not be called earlier than that.
  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }
  std::unique_ptr<ScratchFolder> m_dir;

  // Three enterprises А, Б, В on disk.
  void WriteThree() {
    WriteDataFile(DataFile(), {TableRecord(u"Альфа", u"Петров"), TableRecord(u"Бета", u"Сидоров"),
                               TableRecord(u"Гамма", u"Козлов")});
  }

 private slots:
  void initTestCase() {
    // Box titles are compared with "tst_unit1", so the name has to be set from the executable's
    // path before the first window or box exists.
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
  // Qt Test calls this before every test function and every data row, so no test sees a file left
  // by another.
  void init() { m_dir = std::make_unique<ScratchFolder>(); }

  void applicationTitleFromExecutableName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/reestron"
                           << "reestron";
    QTest::newRow("windows") << "C:/Program Files/REESTRON.EXE"
                             << "Reestron";
    // The name is cut at the first dot, not the last: My.App.exe gives My rather than My.App.
    QTest::newRow("first dot") << "/x/My.App.exe"
                               << "My";
    // The first letter keeps its case and the others become lower-case, so REESTRON.EXE gives
    // Reestron but rEeStRoN gives reestron.
    QTest::newRow("mixed") << "rEeStRoN"
                           << "reestron";
  }
  void applicationTitleFromExecutableName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
  }

  void fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    // The rule compares the last character with the full stop instead of testing for punctuation.
    // An exclamation mark (0x21) sorts before the stop (0x2E) and gets nothing added; the digit 5
    // (0x35) in the next row sorts after it and does.
    QTest::newRow("exclamation sorts before the full stop") << "Stop!"
                                                            << "Stop!";
    QTest::newRow("digit sorts after") << "I/O error 5"
                                       << "I/O error 5.";
    QTest::newRow("empty") << ""
                           << "";
  }
  void fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
  }

  void missingFileShowsOneErrorThenAnEmptyTable() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    QCOMPARE(boxes.Boxes().size(), 1u);
    const CaughtBox& box = boxes.Boxes()[0];
    QCOMPARE(box.Text, QString("File not found."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Title, QString("tst_unit1"));
    QCOMPARE(box.Buttons, QStringList{"OK"});

    QCOMPARE(RowTexts(*form.StringGrid1, -1),
             QStringList({"Название", "Владелец", "Форма собственности", "Продукция", "Отрасль"}));
    QCOMPARE(form.StringGrid1->model()->rowCount(), 1);
    QCOMPARE(RowTexts(*form.StringGrid1, 0), kEmptyRow);
    // With no enterprises the empty row is itself row 1, so there is a current row even in an
    // empty table.
    QCOMPARE(form.CurrentRow(), 1);
  }

  void loadListsEveryEnterpriseWithTheFirstCurrent() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    QVERIFY(boxes.Boxes().empty());
    // Three enterprises and the trailing empty row.
    QCOMPARE(form.StringGrid1->model()->rowCount(), 4);
    QCOMPARE(RowTexts(*form.StringGrid1, 0),
             QStringList({"Альфа", "Петров", "Частная", "Трубы", "МЕТАЛЛУРГИЯ"}));
    QCOMPARE(RowTexts(*form.StringGrid1, 2)[0], QString("Гамма"));
    QCOMPARE(RowTexts(*form.StringGrid1, 3), kEmptyRow);
    QCOMPARE(form.CurrentRow(), 1);
    QCOMPARE(form.windowTitle(), QString("Реестрон 1.0"));
  }

  void deletingAskesThenMovesTheTableUp() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    // Row 2 counted from 1 is Бета, index 1 in the model and in the register.
    form.SetCurrentRow(2);
    // The answer has to be set before the click, because the question is asked and answered before
    // mouseClick returns.
    boxes.Answer(QMessageBox::Ok);
    QTest::mouseClick(form.Button3, Qt::LeftButton);

    QCOMPARE(boxes.Boxes().size(), 1u);
    const CaughtBox& box = boxes.Boxes()[0];
    QCOMPARE(box.Text, QString("Удалить предприятие?"));
    QCOMPARE(box.Title, QString("Information"));
    QCOMPARE(box.Icon, QMessageBox::Information);
    QCOMPARE(box.Buttons, QStringList({"OK", "Cancel"}));
    QCOMPARE(box.DefaultButton, QString("OK"));

    QCOMPARE(form.StringGrid1->model()->rowCount(), 3);
    QCOMPARE(RowTexts(*form.StringGrid1, 0)[0], QString("Альфа"));
    QCOMPARE(RowTexts(*form.StringGrid1, 1)[0], QString("Гамма"));
    QCOMPARE(RowTexts(*form.StringGrid1, 2), kEmptyRow);
    // The current row keeps its number, not its enterprise: row 2 was Бета and is now Гамма, which
    // moved up.
    QCOMPARE(form.CurrentRow(), 2);
    // The deletion reaches the disk at once, with no separate save step.
    QCOMPARE(FileSize(DataFile()), 2 * kEnterpriseRecordSize);
    QCOMPARE(form.Enterprises().Count(), 2u);
    QVERIFY(form.Enterprises().At(1).Name == u"Гамма");
  }

  void deletingTheLastEnterpriseLeavesTheEmptyRowCurrent() {
    WriteDataFile(DataFile(), {TableRecord(u"Один")});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    // No answer is set here, and the deletion still goes through: left to itself, the catcher
    // confirms.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.StringGrid1->model()->rowCount(), 1);
    QCOMPARE(form.CurrentRow(), 1);
    QCOMPARE(FileSize(DataFile()), 0u);
  }

  void cancelChangesNothing() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    form.SetCurrentRow(2);
    boxes.Answer(QMessageBox::Cancel);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.StringGrid1->model()->rowCount(), 4);
    QCOMPARE(RowTexts(*form.StringGrid1, 1)[0], QString("Бета"));
    QCOMPARE(form.CurrentRow(), 2);
    QCOMPARE(FileSize(DataFile()), 3 * kEnterpriseRecordSize);
  }

  void deletingWithTheEmptyRowCurrentSaysNothingIsSelected() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    form.SetCurrentRow(4);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // Comparing the whole list of texts also shows that the confirmation question was not asked
    // first.
    QCOMPARE(boxes.Texts(), QStringList{"Предприятие не выбрано"});
    QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::NoIcon);
    QCOMPARE(boxes.Boxes()[0].Title, QString("tst_unit1"));
    QCOMPARE(boxes.Boxes()[0].Buttons, QStringList{"OK"});
    QCOMPARE(form.StringGrid1->model()->rowCount(), 4);
  }

  void failedSaveAfterDeletingIsReportedAndTheEnterpriseStays() {
    WriteThree();
    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    // The limit is set after the Program has loaded its data. A hundred bytes is less than one
    // record, so writing the two remaining enterprises has to fail partway.
    fs.LimitWrittenBytes(100);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // The order matters: the question comes first, and the error follows from the save that the
    // confirmation started.
    QCOMPARE(boxes.Texts(), QStringList({"Удалить предприятие?", "Disk full."}));
    QCOMPARE(boxes.Boxes()[1].Icon, QMessageBox::Critical);
    QCOMPARE(form.Enterprises().Count(), 3u);  // the register is the file, as it was
    QCOMPARE(form.StringGrid1->model()->rowCount(), 4);
    QCOMPARE(FileSize(DataFile()), 3 * kEnterpriseRecordSize);
  }

  void addingWithTheEmptyRowCurrentSelectsTheNewEnterprise() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    form.SetCurrentRow(4);
    form.AddEnterprise(TableRecord(u"Дельта"));
    // The number stays 4 but its meaning changes: the new enterprise takes the place of the empty
    // row, which moves down to 5. Below, with row 2 current, an addition leaves the selection on
    // Бета.
    QCOMPARE(form.CurrentRow(), 4);
    QCOMPARE(RowTexts(*form.StringGrid1, 3)[0], QString("Дельта"));
    QCOMPARE(RowTexts(*form.StringGrid1, 4), kEmptyRow);
    form.SetCurrentRow(2);
    form.AddEnterprise(TableRecord(u"Эпсилон"));
    QCOMPARE(form.CurrentRow(), 2);
    QCOMPARE(FileSize(DataFile()), 5 * kEnterpriseRecordSize);
  }

  void columnsFollowTheWindowsOuterWidth() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    // Before the window is shown the rule has already run once.
    QCOMPARE(form.StringGrid1->horizontalHeader()->defaultSectionSize(),
             form.frameGeometry().width() / 5 - 3);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The frame's width depends on the window system, so it is measured on the shown window and
    // subtracted, to make the outer width exactly 872.
    const int frame = form.frameGeometry().width() - form.width();
    form.resize(872 - frame, form.height());
    QCOMPARE(form.frameGeometry().width(), 872);
    // Integer division gives 872 / 5 = 174, less 3 is 171.
    QCOMPARE(form.StringGrid1->horizontalHeader()->defaultSectionSize(), 171);
    // The last column is checked on its own, since a header that stretched its last section would
    // give it another width.
    QCOMPARE(form.StringGrid1->horizontalHeader()->sectionSize(4), 171);
  }

  // Only the window's width sizes the columns: dragging a divider of either table's header
  // leaves every column as it was.
  void columnsKeepTheirWidthWhenADividerIsDragged() {
    WriteThree();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    TForm5& results = *program.Windows().Form5;
    for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&results)}) {
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      // The two windows are of different classes but use the same object name for their table, so
      // one loop serves both.
      auto* table = window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
      QHeaderView& header = *table->horizontalHeader();
      const int width = header.defaultSectionSize();
      // One pixel left of where column 1 begins, which is the right edge of column 0, where a
      // resizable header would take hold of the divider.
      const QPoint divider(header.sectionViewportPosition(1) - 1, header.height() / 2);
      const QPoint from = header.viewport()->mapTo(window, divider);
      // The events go to the native window in window coordinates, so Qt itself finds the widget
      // under the pointer, as it does for a real drag. The move between press and release is what
      // makes it a drag.
      QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, from);
      QTest::mouseMove(window->windowHandle(), from + QPoint(60, 0));
      QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, from + QPoint(120, 0));
      for (int column = 0; column < header.count(); ++column) {
        QCOMPARE(header.sectionSize(column), width);
      }
      window->hide();
    }
  }

  void layoutMenuAndExit() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    QCOMPARE(form.Button1->text(), QString("Добавить предприятие"));
    QCOMPARE(form.Button2->text(), QString("Подробная информация"));
    QCOMPARE(form.Button3->text(), QString("Удалить"));
    QCOMPARE(form.Button4->text(), QString("Формирование запроса"));
    QCOMPARE(form.N1->title(), QString("Файл"));
    QCOMPARE(form.N3->text(), QString("Выход"));
    QCOMPARE(form.N2->text(), QString("О программе"));
    // Object names equal the member names; other tests find controls by them.
    QCOMPARE(form.findChild<QPushButton*>("Button3"), form.Button3);
    QCOMPARE(form.pos(), QPoint(108, 120));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Sizes are read after the window is exposed, when its layout has been applied.
    QCOMPARE(form.StringGrid1->width(), 856);
    QCOMPARE(form.StringGrid1->height(), 370);
    // The header row is as high as every other row of the grid.
    QCOMPARE(form.StringGrid1->horizontalHeader()->height(), 24);
    QCOMPARE(form.StringGrid1->verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(form.Panel1->height(), 42);
    // Triggering the action runs its handler without opening the menu, and leaving the program has
    // to close the main window.
    form.N3->trigger();
    QVERIFY(!form.isVisible());
  }
};

// The macro supplies main with the application object that widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
