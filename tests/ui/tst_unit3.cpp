// The details dialog: its layout, how the main window fills it, and what opens it.
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWindow>
#include <QtTest>
#include <cstdint>
#include <limits>

#include "domain/ShortText.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace {

// Tests the details dialog in two ways. Layout, first state and tab order are read from a bare
// TForm3; the other tests build a Program on in.clt in a scratch folder renewed by init, usually
// after writing records to it, and act on the main window until the dialog is filled or opened.
// The MessageBoxCatcher is created before the Program, so that the error box for a missing file is
// caught too. The caption prefix below ends in a separator: the expected title is this text plus
// the enterprise's name, or this text alone when there is none.
const QString kCaption = QStringLiteral("Информация о предприятии - ");

// Every field different from every other, so that a field shown in the wrong place is seen.
EnterpriseRecord FullRecord() {
  EnterpriseRecord record{};
  record.OwnerFullName = ToShortText(u"Петров Пётр Петрович");
  record.OwnerPassport = ToShortText(u"4510 123456");
  record.OwnerINN = ToShortText(u"771234567890");
  record.OwnerOGRNIP = ToShortText(u"304770000012345");
  record.ProductName = ToShortText(u"Трубы стальные");
  record.ProductGOST = ToShortText(u"ГОСТ 10704-91");
  record.ProductKind = ToShortText(u"Электросварные");
  record.Ownership = ToShortText(u"Частная");
  record.Name = ToShortText(u"Альфа");
  record.Industry = ToShortText(u"МЕТАЛЛУРГИЯ");
  record.PartnerCount.Set(12);
  record.Competition = ToShortText(u"Средняя");
  return record;
}

// The texts of the eleven fields, by name.
QMap<QString, QString> FieldTexts(const TForm3& form) {
  // The search goes through nested group boxes as well. Keying by object name makes the result
  // independent of the order of the children, and two fields with one name would collapse into one
  // entry, so a size of 11 also shows that the names differ.
  QMap<QString, QString> texts;
  for (const QLineEdit* field : form.findChildren<QLineEdit*>()) {
    texts.insert(field->objectName(), field->text());
  }
  return texts;
}

}  // namespace

class TestUnit3 : public QObject {
  Q_OBJECT

 private:
  // Only forms the path and creates nothing, so a test that skips WriteDataFile runs without a
  // data file. It dereferences m_dir and so needs init to have run.
  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }
  std::unique_ptr<ScratchFolder> m_dir;

 private slots:
  void initTestCase() { QCoreApplication::setApplicationName("tst_unit3"); }
  // QtTest calls this before each test function and again before each data row, so no file left by
  // one case can be read by the next.
  void init() { m_dir = std::make_unique<ScratchFolder>(); }

  // Positions are relative to the parent. In the group boxes a label stands beside its field, 4
  // pixels below the field's top (28 and 32); for the lower fields it stands 16 pixels above (224
  // and 208). Field and label numbers need not agree: Edit9 goes with Label8, Edit8 with Label11.
  void layout_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("labelAt");
    QTest::newRow("full name") << "Edit1"
                               << "GroupBox1" << QRect(83, 28, 121, 21) << "Label1"
                               << "ФИО:" << QPoint(16, 32);
    QTest::newRow("passport") << "Edit2"
                              << "GroupBox1" << QRect(83, 68, 121, 21) << "Label2"
                              << "Паспорт:" << QPoint(16, 72);
    QTest::newRow("INN") << "Edit3"
                         << "GroupBox1" << QRect(83, 108, 121, 21) << "Label3"
                         << "ИНН:" << QPoint(16, 112);
    QTest::newRow("OGRNIP") << "Edit4"
                            << "GroupBox1" << QRect(83, 148, 121, 21) << "Label4"
                            << "ОГРНИП:" << QPoint(16, 152);
    QTest::newRow("product") << "Edit5"
                             << "GroupBox2" << QRect(115, 28, 121, 21) << "Label5"
                             << "Наименование:" << QPoint(16, 32);
    QTest::newRow("GOST") << "Edit6"
                          << "GroupBox2" << QRect(115, 68, 121, 21) << "Label6"
                          << "ГОСТ:" << QPoint(16, 72);
    QTest::newRow("type") << "Edit7"
                          << "GroupBox2" << QRect(115, 108, 121, 21) << "Label7"
                          << "Тип:" << QPoint(16, 112);
    QTest::newRow("ownership") << "Edit9"
                               << "Form3" << QRect(16, 224, 121, 21) << "Label8"
                               << "Форма собственности" << QPoint(16, 208);
    QTest::newRow("industry") << "Edit11"
                              << "Form3" << QRect(232, 224, 305, 21) << "Label9"
                              << "Отрасль" << QPoint(232, 208);
    QTest::newRow("competition") << "Edit10"
                                 << "Form3" << QRect(16, 272, 121, 21) << "Label10"
                                 << "Конкуренция" << QPoint(16, 256);
    QTest::newRow("partners") << "Edit8"
                              << "Form3" << QRect(232, 272, 121, 21) << "Label11"
                              << "Количество партнеров" << QPoint(232, 256);
  }
  void layout() {
    QFETCH(QString, field);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QPoint, labelAt);
    TForm3 form;
    auto* edit = form.findChild<QLineEdit*>(field);
    auto* text = form.findChild<QLabel*>(label);
    QVERIFY(edit && text);
    QCOMPARE(edit->parentWidget()->objectName(), parent);
    QCOMPARE(edit->geometry(), geometry);
    QVERIFY(edit->isReadOnly());
    QCOMPARE(text->parentWidget(), edit->parentWidget());
    QCOMPARE(text->text(), caption);
    QCOMPARE(text->pos(), labelAt);
    QCOMPARE(text->buddy(), edit);
    // The whole caption fits: a label never cuts its text short.
    QVERIFY(text->width() >= text->sizeHint().width());
  }

  void frameAndFreshState() {
    TForm3 form;
    QCOMPARE(form.windowTitle(), kCaption);
    QCOMPARE(form.pos(), QPoint(372, 46));
    QCOMPARE(form.size(), QSize(552, 305));
    // Qt::Tool is made of several bits and testFlag wants them all, so a plain dialog or window
    // wouldn't pass.
    QVERIFY(form.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(form.GroupBox1->title(), QString("Владелец"));
    QCOMPARE(form.GroupBox1->geometry(), QRect(16, 8, 225, 185));
    QCOMPARE(form.GroupBox2->title(), QString("Продукция"));
    QCOMPARE(form.GroupBox2->geometry(), QRect(280, 8, 257, 185));
    QVERIFY(form.findChildren<QPushButton*>().isEmpty());
    const auto texts = FieldTexts(form);
    QCOMPARE(texts.size(), 11);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      // Edit8 holds the partner count and starts at zero; a null QString compares equal to an
      // empty one, so it stands for blank text.
      QCOMPARE(it.value(), it.key() == "Edit8" ? QString("0") : QString());
    }
  }

  void tabRunsThroughOwnerProductThenTheLowerFields() {
    TForm3 form;
    form.show();
    // Without an active window focusWidget() can be null, and the lines below dereference it.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The order follows the object numbers, not the places on the form: Edit8, at the lower right,
    // comes before Edit9. The closing Edit1 checks that Tab wraps round, so twelve entries cover
    // eleven fields.
    const QStringList expected = {"Edit1", "Edit2", "Edit3", "Edit4",  "Edit5",  "Edit6",
                                  "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Edit1"};
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, expected);
  }

  void showsEveryParticularOfTheSelectedEnterprise() {
    // The wanted record comes second, so a dialog filled from the first row whatever the selection
    // would fail. Table rows count from 1, hence SetCurrentRow(2).
    WriteDataFile(DataFile(), {TableRecord(u"Первое"), FullRecord()});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    TForm3* details = program.Windows().Form3;
    main.SetCurrentRow(2);
    // ModalWindowOpenedBy returns the window the click opened, and by then it is closed again. The
    // fields can still be read afterwards because the dialog stays among the program's windows and
    // keeps its contents.
    QCOMPARE(ModalWindowOpenedBy([&] { QTest::mouseClick(main.Button2, Qt::LeftButton); }),
             details);
    QVERIFY(boxes.Boxes().empty());
    QCOMPARE(details->windowTitle(), kCaption + "Альфа");
    const QMap<QString, QString> expected = {{"Edit1", "Петров Пётр Петрович"},
                                             {"Edit2", "4510 123456"},
                                             {"Edit3", "771234567890"},
                                             {"Edit4", "304770000012345"},
                                             {"Edit5", "Трубы стальные"},
                                             {"Edit6", "ГОСТ 10704-91"},
                                             {"Edit7", "Электросварные"},
                                             {"Edit8", "12"},
                                             {"Edit9", "Частная"},
                                             {"Edit10", "Средняя"},
                                             {"Edit11", "МЕТАЛЛУРГИЯ"}};
    QCOMPARE(FieldTexts(*details), expected);
    // Closing only hid the dialog; the main window's current row is where it was.
    QVERIFY(!details->isVisible());
    QCOMPARE(main.CurrentRow(), 2);
  }

  void captionAndCount_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("countText");
    QTest::newRow("empty name") << "" << 0 << kCaption << "0";
    QTest::newRow("negative count") << "Бета" << -3 << kCaption + "Бета"
                                    << "-3";
    QTest::newRow("no digit grouping") << "Гамма" << 1234567 << kCaption + "Гамма"
                                       << "1234567";
    QTest::newRow("lowest count") << "Дельта" << std::numeric_limits<std::int32_t>::min()
                                  << kCaption + "Дельта"
                                  << "-2147483648";
    // Qt treats [*] in a window title as the mark for a modified document: left as it is, А[*]Б
    // would reach the window system as АБ, and the doubled form below as a single [*]. Both must
    // arrive exactly as the name has them.
    QTest::newRow("name that looks like Qt's placeholder") << "А[*]Б" << 1 << kCaption + "А[*]Б"
                                                           << "1";
    QTest::newRow("doubled placeholder") << "[*][*]" << 1 << kCaption + "[*][*]"
                                         << "1";
  }
  void captionAndCount() {
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, caption);
    QFETCH(QString, countText);
    // Starts from the full record and changes only name and count. It is the sole record, and the
    // click below counts on its row being current from the start.
    EnterpriseRecord record = FullRecord();
    record.Name = ToShortText(name.toStdU16String());
    record.PartnerCount.Set(count);
    WriteDataFile(DataFile(), {record});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm3* details = program.Windows().Form3;
    QCOMPARE(ModalWindowOpenedBy(
                 [&] { QTest::mouseClick(program.MainWindow().Button2, Qt::LeftButton); }),
             details);
    // The caption as the window system shows it.
    QCOMPARE(details->windowHandle()->title(), caption);
    QCOMPARE(details->Edit8->text(), countText);
  }

  // The same dialog object is filled twice. A field left alone because its new value is empty
  // would still show the first enterprise's text on the second opening.
  void secondEnterpriseReplacesEveryFieldOfTheFirst() {
    EnterpriseRecord blank{};  // every text empty, no partners
    WriteDataFile(DataFile(), {FullRecord(), blank});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    TForm3* details = program.Windows().Form3;
    QVERIFY(ModalWindowOpenedBy([&] { main.Button2Click(); }));
    QCOMPARE(details->Edit1->text(), QString("Петров Пётр Петрович"));
    main.SetCurrentRow(2);
    QVERIFY(ModalWindowOpenedBy([&] { main.Button2Click(); }));
    QCOMPARE(details->windowTitle(), kCaption);
    const auto texts = FieldTexts(*details);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
      QCOMPARE(it.value(), it.key() == "Edit8" ? QString("0") : QString());
    }
  }

  void fillDetailsAnswersWhetherARowSelectsAnEnterprise() {
    WriteDataFile(DataFile(), {TableRecord(u"Альфа"), TableRecord(u"Бета")});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    TForm3* details = program.Windows().Form3;
    main.SetCurrentRow(2);
    QVERIFY(main.FillDetails());
    QCOMPARE(details->windowTitle(), kCaption + "Бета");
    // The trailing empty row selects nothing, and the dialog keeps what it held.
    main.SetCurrentRow(3);
    QVERIFY(!main.FillDetails());
    QCOMPARE(details->windowTitle(), kCaption + "Бета");
  }

  void emptyRegisterOpensNothing() {
    MessageBoxCatcher boxes;  // the missing file's error box
    // No data file was written, so the table has no enterprise and the click must open nothing:
    // ModalWindowOpenedBy gives null and the caption stays the bare prefix. The caught error box
    // is expected and so isn't asserted against.
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    QVERIFY(!ModalWindowOpenedBy([&] { QTest::mouseClick(main.Button2, Qt::LeftButton); }));
    QCOMPARE(program.Windows().Form3->windowTitle(), kCaption);
  }

  // Where the user acts on the main table, and what the details then show.
  void actionsOnTheTable_data() {
    QTest::addColumn<QString>("target");     // "button", "row", "header" or "below"
    QTest::addColumn<int>("clickedRow");     // for "row"
    QTest::addColumn<int>("currentBefore");  // table rows: 1 to 3 data, 4 the empty row
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("shown");  // the name in the caption; empty when nothing opens
    QTest::newRow("button on a data row") << "button" << 0 << 2 << 2 << "Бета";
    QTest::newRow("button on the empty row") << "button" << 0 << 4 << 4 << "";
    // The first press makes row 3 current, so the details come from the clicked row and not from
    // row 1.
    QTest::newRow("double click on a data row") << "row" << 3 << 1 << 3 << "Гамма";
    QTest::newRow("double click on the current row") << "row" << 2 << 2 << 2 << "Бета";
    QTest::newRow("double click on the empty row") << "row" << 4 << 2 << 4 << "";
    // A double click outside the rows acts on the current row, just as the button does.
    QTest::newRow("double click on the header") << "header" << 0 << 2 << 2 << "Бета";
    QTest::newRow("header, empty row current") << "header" << 0 << 4 << 4 << "";
    // A QTableView normally fits a column to its contents on a double click at the divider. Here
    // the details must open instead, and the section sizes checked at the end must still be the
    // default.
    QTest::newRow("double click on a column divider") << "divider" << 0 << 2 << 2 << "Бета";
    QTest::newRow("double click below the last row") << "below" << 0 << 3 << 3 << "Гамма";
    QTest::newRow("below, empty row current") << "below" << 0 << 4 << 4 << "";
  }
  void actionsOnTheTable() {
    QFETCH(QString, target);
    QFETCH(int, clickedRow);
    QFETCH(int, currentBefore);
    QFETCH(int, currentAfter);
    QFETCH(QString, shown);
    WriteDataFile(DataFile(), {TableRecord(u"Альфа"), TableRecord(u"Бета"), TableRecord(u"Гамма")});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    TForm3* details = program.Windows().Form3;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.SetCurrentRow(currentBefore);

    QTableView& table = *main.StringGrid1;
    QWidget* area = table.viewport();
    QPoint point;
    if (target == "row") {
      point = table.visualRect(table.model()->index(clickedRow - 1, 1)).center();
    } else if (target == "header") {
      area = table.horizontalHeader()->viewport();
      point = {table.horizontalHeader()->sectionViewportPosition(1) + 20, area->height() / 2};
    } else if (target == "divider") {
      area = table.horizontalHeader()->viewport();
      // One pixel left of the second column lies on the edge of the first, where the header takes
      // the pointer for the divider.
      point = {table.horizontalHeader()->sectionViewportPosition(1) - 1, area->height() / 2};
    } else if (target == "below") {
      point = {20, area->height() - 10};
      // Confirms that the point is under the last row; with a taller table it could hit a cell and
      // test something else.
      QVERIFY(!table.indexAt(point).isValid());
    }
    QWidget* opened = ModalWindowOpenedBy([&] {
      if (target == "button") {
        QTest::mouseClick(main.Button2, Qt::LeftButton);
      } else {
        // Sent to the native window rather than to the table, so Qt itself finds the widget under
        // the point, as with a real click; hence the mapping from viewport to window coordinates.
        QTest::mouseDClick(main.windowHandle(), Qt::LeftButton, {}, area->mapTo(&main, point));
      }
    });

    // When nothing opens, shown is empty: the result must be null and the caption still the bare
    // prefix of an unfilled dialog.
    QCOMPARE(opened, shown.isEmpty() ? nullptr : details);
    QCOMPARE(details->windowTitle(), kCaption + shown);
    QCOMPARE(main.CurrentRow(), currentAfter);
    QVERIFY(table.selectionModel()->isRowSelected(currentAfter - 1, {}));
    QVERIFY(boxes.Boxes().empty());
    // No double click sizes a column.
    const QHeaderView& header = *table.horizontalHeader();
    for (int column = 0; column < header.count(); ++column) {
      QCOMPARE(header.sectionSize(column), header.defaultSectionSize());
    }
  }
};

QTEST_MAIN(TestUnit3)
#include "tst_unit3.moc"
