// The add-enterprise dialog: its fields, adding through it, refused counts, failed saves, typing
// into its drop-down lists.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

#include "domain/Business.h"
#include "support/FaultyFileSystem.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// The text of the ShortText slot at a byte offset of a record.
QString SlotText(const EnterpriseRecord& record, std::size_t offset) {
  // Going by byte offset instead of by member name lets the tests pin the record's layout in the
  // file. The bytes are copied out rather than read through a cast pointer to another type, and
  // the caller must keep offset + kShortTextSize within the record.
  ShortText slot;
  std::memcpy(slot.Bytes.data(), reinterpret_cast<const std::uint8_t*>(&record) + offset,
              kShortTextSize);
  const std::u16string text = FromShortText(slot);
  return QString::fromStdU16String(text);
}

QStringList RowTexts(const QTableView& table, int row) {
  QStringList texts;
  for (int column = 0; column < table.model()->columnCount(); ++column) {
    texts.append(table.model()->index(row, column).data().toString());
  }
  return texts;
}

// What a control shows: a caption, a title or the text of a field.
QString Shown(const QWidget* widget) {
  // qobject_cast gives null for a widget of another class, so the first kind that fits decides.
  // The QComboBox case also takes the dialog's own completing lists, which derive from it.
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
  if (auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  // A marker instead of an empty string, because an empty result would match the many fields that
  // are expected to be empty.
  return QStringLiteral("<unknown kind>");
}

// The texts of every field, in the dialog's tab order.
QStringList FieldTexts(const TForm2& form) {
  // Tests use positions in this list: 0 is Edit1, 7 is ComboBox1 and 9 is ComboBox3. Inserting a
  // field earlier shifts them.
  return {form.Edit1->text(),
          form.Edit2->text(),
          form.Edit3->text(),
          form.Edit4->text(),
          form.Edit5->text(),
          form.Edit6->text(),
          form.Edit7->text(),
          form.ComboBox1->currentText(),
          form.ComboBox2->currentText(),
          form.ComboBox3->currentText(),
          form.Edit8->text(),
          form.Edit9->text()};
}

// Record offsets of the three drop-down lists' fields.
constexpr int kOwnershipOffset = 1792;
constexpr int kIndustryOffset = 2304;
// Not simply 256 after the industry: that slot ends at 2304 + 256 = 2560, and four more bytes lie
// before this one.
constexpr int kCompetitionOffset = 2564;

// The item the industry list starts with, at index 4. Its 36 characters are also the length byte
// expected in the stored record.
const QString kRefinery = QStringLiteral("НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ");

}  // namespace

// Tests the dialog in three ways: opened modally from the main window, shown directly, or used
// without being shown at all. Pressing its Button1 turns the fields into a record and hands it to
// a callable; in the program that leads to the register, the file and the main table, and most
// tests compare these with one another. A refused count or a failed save must leave all of them,
// and the open dialog, as they were.
class TestUnit2 : public QObject {
  Q_OBJECT

 private:
  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }
  void WriteTwo() {
    WriteDataFile(DataFile(), {TableRecord(u"Альфа", u"Петров"), TableRecord(u"Бета", u"Сидоров")});
  }
  // The Program keeps one dialog for its whole life, so what is read here after closing is what
  // the next opening will show.
  static TForm2& Dialog(const Program& program) { return *program.Windows().Form2; }

  // Presses the main window's "Добавить предприятие"; while the dialog is open modally, `inside`
  // runs on it. The dialog is closed afterwards if it is still open, so the test goes on.
  static void WithDialogOpen(TForm1& main, const std::function<void(TForm2&)>& inside) {
    // The click does not return while the dialog is modal, so `inside` has to run during it.
    // QVERIFY2 returns from this helper alone: the test records the failure and carries on with
    // its next line.
    QVERIFY2(
        WithModalWindow<TForm2>([&] { QTest::mouseClick(main.Button1, Qt::LeftButton); }, inside),
        "the add dialog did not open modally");
  }

  std::unique_ptr<ScratchFolder> m_dir;

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
  // Runs before each test and each data row, so every one starts without a data file unless it
  // writes one.
  void init() { m_dir = std::make_unique<ScratchFolder>(); }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");  // a label's size follows its caption: only its corner
    QTest::addColumn<QString>("shown");

    const auto add = [](const char* name, const char* parent, QRect geometry,
                        const QString& shown) {
      // The control's name serves both as the row's tag, shown when a check fails, and as the
      // object name to look up.
      QTest::newRow(name) << name << parent << geometry << shown;
    };
    // A width of -1 marks a control whose size is not checked; controls() tests for it.
    const auto at = [](int x, int y) { return QRect(x, y, -1, -1); };
    // Positions are relative to the parent, so the fields inside a group box count from that box's
    // corner, not from the dialog's.
    add("GroupBox1", "Form2", {16, 8, 225, 185}, "Владелец");
    add("Label1", "GroupBox1", at(16, 32), "ФИО:");
    add("Edit1", "GroupBox1", {83, 28, 121, 21}, "");
    add("Label2", "GroupBox1", at(16, 72), "Паспорт:");
    add("Edit2", "GroupBox1", {83, 68, 121, 21}, "");
    add("Label3", "GroupBox1", at(16, 112), "ИНН:");
    add("Edit3", "GroupBox1", {83, 108, 121, 21}, "");
    add("Label4", "GroupBox1", at(16, 152), "ОГРНИП:");
    add("Edit4", "GroupBox1", {83, 148, 121, 21}, "");
    add("GroupBox2", "Form2", {280, 8, 257, 185}, "Продукция");
    add("Label5", "GroupBox2", at(16, 32), "Наименование:");
    add("Edit5", "GroupBox2", {115, 28, 121, 21}, "");
    add("Label6", "GroupBox2", at(16, 72), "ГОСТ:");
    add("Edit6", "GroupBox2", {115, 68, 121, 21}, "");
    add("Label7", "GroupBox2", at(16, 112), "Тип:");
    add("Edit7", "GroupBox2", {115, 108, 121, 21}, "");
    add("Label12", "Form2", at(16, 208), "Название предприятия");
    add("Edit9", "Form2", {16, 224, 121, 21}, "");
    add("Label8", "Form2", at(16, 256), "Форма собственности");
    add("ComboBox1", "Form2", {16, 272, 145, 21}, "Частная");
    add("Label9", "Form2", at(232, 256), "Отрасль");
    add("ComboBox2", "Form2", {232, 272, 305, 21}, kRefinery);
    add("Label10", "Form2", at(16, 304), "Конкуренция");
    add("ComboBox3", "Form2", {8, 323, 145, 21}, "Низкая");
    add("Label11", "Form2", at(232, 304), "Количество партнеров");
    add("Edit8", "Form2", {232, 320, 121, 21}, "0");
    add("Button1", "Form2", {16, 352, 75, 25}, "Добавить");
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, shown);

    // There is no data file in this test, so building the Program raises an error box that has to
    // be caught.
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm2& form = Dialog(program);
    // The search goes through all levels, so it also finds fields inside the group boxes; the
    // parent is therefore checked separately.
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    if (geometry.width() < 0) {
      QCOMPARE(widget->pos(), geometry.topLeft());
    } else {
      QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(Shown(widget), shown);
    // The owner's and product's boxes are shared with the read-only details dialog; here every
    // field takes input.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) QVERIFY(!edit->isReadOnly());
  }

  void windowListsAndBuddies() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm2& form = Dialog(program);
    QCOMPARE(form.windowTitle(), QString("Добавить предприятие"));
    // Qt::Tool is made of several bits and testFlag asks for all of them, so a plain dialog window
    // would not pass.
    QVERIFY(form.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(form.pos(), QPoint(337, 106));
    QCOMPARE(form.size(), QSize(554, 382));
    QVERIFY(!form.isVisible());

    // Items are taken by index because their order counts: completion picks the first item that
    // fits.
    const auto items = [](const QComboBox* box) {
      QStringList texts;
      for (int i = 0; i < box->count(); ++i) texts.append(box->itemText(i));
      return texts;
    };
    QCOMPARE(items(form.ComboBox1), QStringList({"Частная", "Государственная"}));
    QCOMPARE(items(form.ComboBox2),
             QStringList({"ГОРНАЯ ПРОМЫШЛЕННОСТЬ", "ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
                          "МАШИНОСТРОЕНИЕ", "МЕТАЛЛУРГИЯ", kRefinery, "ЛЕГКАЯ ПРОМЫШЛЕННОСТЬ",
                          "ДЕРЕВООБРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ", "ПРИБОРОСТРОЕНИЕ",
                          "ТЕПЛОЭНЕРГЕТИКА", "ТЯЖЕЛАЯ ПРОМЫШЛЕННОСТЬ"}));
    QCOMPARE(items(form.ComboBox3), QStringList({"Низкая", "Средняя", "Высокая"}));
    QCOMPARE(form.ComboBox1->SelectedIndex(), 0);
    QCOMPARE(form.ComboBox2->SelectedIndex(), 4);
    QCOMPARE(form.ComboBox3->SelectedIndex(), 0);
    // Editable lists let the user enter a value that is not among the items, which later tests
    // rely on.
    for (auto* box : {form.ComboBox1, form.ComboBox2, form.ComboBox3}) QVERIFY(box->isEditable());

    // A buddy receives the focus when its label's shortcut is used. The pairs do not follow the
    // numbers: Label12 goes with Edit9 and Label11 with Edit8.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {form.Label1, form.Edit1},      {form.Label2, form.Edit2},
        {form.Label3, form.Edit3},      {form.Label4, form.Edit4},
        {form.Label5, form.Edit5},      {form.Label6, form.Edit6},
        {form.Label7, form.Edit7},      {form.Label12, form.Edit9},
        {form.Label8, form.ComboBox1},  {form.Label9, form.ComboBox2},
        {form.Label10, form.ComboBox3}, {form.Label11, form.Edit8},
    };
    for (const auto& [label, field] : buddies) QCOMPARE(label->buddy(), field);
  }

  void tabGoesThroughTheFieldsInOrderAndReturnAddsNothing() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm2& form = Dialog(program);
    form.show();
    // Waits for the window to be active, not merely exposed, because without an active window
    // there is no focus widget to ask for.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);  // the first field on opening

    // Thirteen stops and then Edit1 again, which shows that the round closes. Edit9 comes after
    // the button, so the tab order differs from the order of the fields on the dialog.
    const QStringList expected = {"Edit1", "Edit2",   "Edit3",     "Edit4",     "Edit5",
                                  "Edit6", "Edit7",   "ComboBox1", "ComboBox2", "ComboBox3",
                                  "Edit8", "Button1", "Edit9",     "Edit1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
      // A drop-down list's focus lands on its inner line edit; name the list itself.
      QWidget* focus = QApplication::focusWidget();
      while (focus && !expected.contains(focus->objectName())) focus = focus->parentWidget();
      // The walk up the parents ends in null when no expected name is met; the marker then shows
      // in the failed comparison at the right position.
      visited.append(focus ? focus->objectName() : QString("<none>"));
      // The key goes to the widget that really has the focus, such as a list's inner line edit,
      // not to the list named above. Recording before pressing makes Edit1 the first entry.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);

    form.Edit9->setFocus();
    // A dialog's default button would answer Return; here the key must neither close the dialog
    // nor add a record.
    QTest::keyClick(form.Edit9, Qt::Key_Return);
    QVERIFY(form.isVisible());
    QCOMPARE(program.MainWindow().Enterprises().Count(), 0u);
  }

  void addingWithEveryFieldAtItsInitialValue() {
    // No data file: the first addition creates it.
    MessageBoxCatcher boxes;
    Program program(DataFile());
    QCOMPARE(boxes.Texts(), QStringList{"File not found."});
    // Drops the box raised while loading, so that the later check for no boxes covers the addition
    // alone.
    boxes.Clear();
    TForm1& main = program.MainWindow();

    // A successful addition closes the dialog by itself, which ends the modal run.
    WithDialogOpen(main, [](TForm2& form) { QTest::mouseClick(form.Button1, Qt::LeftButton); });

    QVERIFY(boxes.Boxes().empty());
    QVERIFY(!Dialog(program).isVisible());
    QCOMPARE(main.Enterprises().Count(), 1u);
    const Enterprise& added = main.Enterprises().At(0);
    // The untouched text fields must give empty values throughout, so whole owner and product
    // structures are compared with default ones.
    QVERIFY(added.Name.empty() && added.OwnerInfo == Owner{} && added.ProductInfo == Products{});
    QCOMPARE(QString::fromStdU16String(added.Ownership), QString("Частная"));
    QCOMPARE(QString::fromStdU16String(added.Industry), kRefinery);
    QCOMPARE(QString::fromStdU16String(added.Competition), QString("Низкая"));
    QCOMPARE(added.PartnerCount, 0);

    QCOMPARE(main.StringGrid1->model()->rowCount(), 2);
    QCOMPARE(RowTexts(*main.StringGrid1, 0), QStringList({"", "", "Частная", "", kRefinery}));
    QCOMPARE(RowTexts(*main.StringGrid1, 1), QStringList({"", "", "", "", ""}));

    // Zeros everywhere but in the three texts the lists started with.
    std::vector<std::uint8_t> expected(kEnterpriseRecordSize, 0);
    // A stored text starts with its length, followed by one byte for each letter: 7 for Частная, 6
    // for Низкая.
    const std::uint8_t privately[] = {7, 0xD7, 0xE0, 0xF1, 0xF2, 0xED, 0xE0, 0xFF};  // Частная
    const std::uint8_t low[] = {6, 0xCD, 0xE8, 0xE7, 0xEA, 0xE0, 0xFF};              // Низкая
    std::copy(std::begin(privately), std::end(privately), expected.begin() + kOwnershipOffset);
    std::copy(std::begin(low), std::end(low), expected.begin() + kCompetitionOffset);
    // The long text is converted by the domain's own function instead of being spelled out, and
    // its length byte is checked so that an empty or cut conversion cannot pass.
    const ShortText industry = ToShortText(kRefinery.toStdU16String());
    QCOMPARE(industry.Bytes[0], 36);
    std::copy(industry.Bytes.begin(), industry.Bytes.end(), expected.begin() + kIndustryOffset);
    // Comparing the whole file also catches bytes left over behind a short text or between the
    // fields.
    QCOMPARE(ReadBytes(DataFile()), expected);
  }

  void theAddedEnterpriseJoinsTheEndAndTheEmptyRowBecomesIt() {
    WriteTwo();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    main.SetCurrentRow(3);  // the trailing empty row

    // The three lists and the partner count are left alone, so the row below shows their initial
    // texts next to the typed ones.
    WithDialogOpen(main, [](TForm2& form) {
      form.Edit9->setText("Дельта");
      form.Edit1->setText("Орлов");
      form.Edit5->setText("Болты");
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });

    QVERIFY(boxes.Boxes().empty());
    // Row 3 was the empty row and is now Дельта: the number stays and the new enterprise becomes
    // current.
    QCOMPARE(main.CurrentRow(), 3);
    QCOMPARE(RowTexts(*main.StringGrid1, 2),
             QStringList({"Дельта", "Орлов", "Частная", "Болты", kRefinery}));
    QCOMPARE(RowTexts(*main.StringGrid1, 3), QStringList({"", "", "", "", ""}));
    QCOMPARE(FileSize(DataFile()), 3 * kEnterpriseRecordSize);
    QVERIFY(RecordInFile(DataFile(), 0) == TableRecord(u"Альфа", u"Петров"));
    // The register's copy, turned back into a record, must equal the stored bytes, so memory and
    // file agree on every field.
    QVERIFY(RecordInFile(DataFile(), 2) == ToRecord(main.Enterprises().At(2)));
    QCOMPARE(SlotText(RecordInFile(DataFile(), 2), 2048), QString("Дельта"));
  }

  void everyFieldLandsInItsOwnRecordField() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm2& form = Dialog(program);
    // 300 characters for a slot that keeps 255. The tail uses another letter, so a cut at the
    // wrong end or at the wrong length shows up in the stored text.
    const QString longName = QString(255, u'Ж') + QString(45, u'Ы');
    // Exactly one of edit and box is set in each entry and the other is null; the loop below tests
    // both. The typed and the stored text are separate because the long name is cut.
    struct Field {
      QLineEdit* edit;
      QComboBox* box;
      QString text;
      std::size_t offset;
      QString stored;
    };
    // Every text is different, so two fields written into each other's slots would be noticed. The
    // slots start 256 bytes apart, except for the last one.
    const Field fields[] = {
        {form.Edit1, nullptr, "фио", 0, "фио"},
        {form.Edit2, nullptr, "паспорт", 256, "паспорт"},
        {form.Edit3, nullptr, "инн", 512, "инн"},
        {form.Edit4, nullptr, "огрнип", 768, "огрнип"},
        {form.Edit5, nullptr, "наименование", 1024, "наименование"},
        {form.Edit6, nullptr, "гост", 1280, "гост"},
        {form.Edit7, nullptr, "тип", 1536, "тип"},
        {nullptr, form.ComboBox1, "форма", kOwnershipOffset, "форма"},
        {form.Edit9, nullptr, longName, 2048, QString(255, u'Ж')},
        {nullptr, form.ComboBox2, "отрасль", kIndustryOffset, "отрасль"},
        {nullptr, form.ComboBox3, "конкуренция", kCompetitionOffset, "конкуренция"},
    };
    for (const Field& field : fields) {
      if (field.edit) field.edit->setText(field.text);
      // None of these three texts is an item of its list, and each must be stored exactly as
      // entered.
      if (field.box) field.box->setEditText(field.text);
    }
    form.Edit8->setText("-5");
    // The dialog was never shown: its button works all the same, and the first addition creates
    // the data file.
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    const EnterpriseRecord stored = RecordInFile(DataFile(), 0);
    for (const Field& field : fields) QCOMPARE(SlotText(stored, field.offset), field.stored);
    QCOMPARE(stored.PartnerCount.Get(), -5);
    TForm1& main = program.MainWindow();
    QVERIFY(ToRecord(main.Enterprises().At(0)) == stored);
    QCOMPARE(RowTexts(*main.StringGrid1, 0),
             QStringList({QString(255, u'Ж'), "фио", "форма", "наименование", "отрасль"}));
    // The field itself keeps all that was typed.
    QCOMPARE(form.Edit9->text(), longName);
  }

  void partnerCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");
    // Blanks in front are accepted, while the blank behind "12 " further down is refused.
    QTest::newRow("two spaces then -12") << "  -12" << true << -12;
    // A dollar sign marks a hexadecimal number: 1 * 16 + 15 = 31.
    QTest::newRow("dollar and hex") << "$1F" << true << 31;
    // Eight hexadecimal digits fill all 32 bits and are taken as a signed number, hence -1. A
    // decimal number gets no such wrap: 2147483648 is one above the largest value and is refused.
    QTest::newRow("eight F digits") << "0xFFFFFFFF" << true << -1;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("out of range") << "2147483648" << false << 0;
    // A digit in Unicode's sense is not enough; the ASCII digits are required. For refused rows
    // the value column is a filler that is never compared.
    QTest::newRow("full-width digit") << "\uFF17" << false << 0;
  }
  void partnerCount() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    // Writing a file first means that loading raises no box, so any box seen later comes from the
    // count.
    WriteTwo();
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    TForm2& form = Dialog(program);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit9->setText("Гамма");
    form.Edit8->setText(text);
    // Taken after the fields are filled and before the click, so a refused entry can be compared
    // with exactly what the user had typed.
    const QStringList fieldsBefore = FieldTexts(form);
    const auto fileBefore = ReadBytes(DataFile());
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    if (accepted) {
      QVERIFY(boxes.Boxes().empty());
      QVERIFY(!form.isVisible());
      QCOMPARE(main.Enterprises().Count(), 3u);
      QCOMPARE(main.Enterprises().At(2).PartnerCount, value);
      QCOMPARE(RecordInFile(DataFile(), 2).PartnerCount.Get(), value);
      // What follows holds for refused counts alone.
      return;
    }
    // The input is quoted unchanged between doubled apostrophes, so the trailing blank of "12 "
    // stays visible and an empty field gives four apostrophes in a row.
    QCOMPARE(boxes.Texts(), QStringList{"''" + text + "'' is not a valid integer value."});
    QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());
    QCOMPARE(FieldTexts(form), fieldsBefore);
    QCOMPARE(main.Enterprises().Count(), 2u);
    QCOMPARE(main.StringGrid1->model()->rowCount(), 3);
    QCOMPARE(ReadBytes(DataFile()), fileBefore);
  }

  void failedSaveAddsNothingAndKeepsTheDialogOpen() {
    WriteTwo();
    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& main = program.MainWindow();
    TForm2& form = Dialog(program);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit9->setText("Гамма");
    form.Edit8->setText("3");
    const QStringList fieldsBefore = FieldTexts(form);
    const auto fileBefore = ReadBytes(DataFile());

    // Set after loading, so that the write fails and not the start. The limit is smaller than a
    // single record.
    fs.LimitWrittenBytes(100);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{"Disk full."});
    QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());
    QCOMPARE(FieldTexts(form), fieldsBefore);
    // The register and the table must not get ahead of the file: two enterprises stay, which makes
    // three rows with the empty one.
    QCOMPARE(main.Enterprises().Count(), 2u);
    QCOMPARE(main.StringGrid1->model()->rowCount(), 3);
    QCOMPARE(ReadBytes(DataFile()), fileBefore);

    // Once the disk has room again, the same press adds the enterprise once.
    boxes.Clear();
    // The largest possible limit amounts to none. The fields are not filled in again, so the retry
    // depends on the dialog having kept them.
    fs.LimitWrittenBytes(std::numeric_limits<std::size_t>::max());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(boxes.Boxes().empty());
    QVERIFY(!form.isVisible());
    QCOMPARE(main.Enterprises().Count(), 3u);
    QCOMPARE(main.StringGrid1->model()->rowCount(), 4);
    QCOMPARE(RowTexts(*main.StringGrid1, 2)[0], QString("Гамма"));
    QCOMPARE(FileSize(DataFile()), 3 * kEnterpriseRecordSize);
    QVERIFY(RecordInFile(DataFile(), 2) == ToRecord(main.Enterprises().At(2)));
  }

  // The dialog hands the record its fields make to the callable it was given, and knows no main
  // window: a callable that fails fails inside the dialog's handler, and the dialog stays open.
  void handsItsRecordToTheCallableItWasGiven() {
    MessageBoxCatcher boxes;
    // The callable refers to this vector and to the flag, so both are declared before the dialog
    // and outlive it.
    std::vector<EnterpriseRecord> handed;
    bool fail = true;
    TForm2 form(
        [&](const EnterpriseRecord& record) {
          // The message has no full stop, but the box below shows "Disk full.": the dialog's
          // handler turns the exception into an error box with the usual stop added.
          if (fail) throw std::runtime_error("Disk full");
          handed.push_back(record);
        },
        nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit9->setText("Гамма");
    form.Edit8->setText("3");

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{"Disk full."});
    QVERIFY(form.isVisible());
    // Guards the second half, where exactly one record is expected after a failed and a successful
    // press.
    QVERIFY(handed.empty());

    fail = false;
    boxes.Clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(boxes.Boxes().empty());
    QVERIFY(!form.isVisible());
    QCOMPARE(handed.size(), std::size_t{1});
    QCOMPARE(SlotText(handed[0], 2048), QString("Гамма"));
    QCOMPARE(handed[0].PartnerCount.Get(), 3);
  }

  void closingAddsNothingAndReopeningShowsThePreviousEntry() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    // Without a data file loading reports an error; clearing it here lets the final check demand
    // that no box appeared.
    boxes.Clear();
    TForm1& main = program.MainWindow();

    WithDialogOpen(main, [](TForm2& form) {
      form.Edit1->setText("Иванов");
      form.Edit9->setText("Завод");
      // One list is set by choosing an item and the other by free text, so both kinds of entry
      // have to survive closing.
      form.ComboBox1->SetSelectedIndex(1);
      form.ComboBox3->setEditText("Умеренная");
      form.Edit8->setText("12");
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    QCOMPARE(main.Enterprises().Count(), 1u);
    const QStringList entered = FieldTexts(Dialog(program));

    QStringList reopened;
    // The same dialog opens again. Its texts are read before it is closed, inside the modal run,
    // and compared afterwards.
    WithDialogOpen(main, [&](TForm2& form) {
      reopened = FieldTexts(form);
      form.close();  // the close box
    });
    QCOMPARE(reopened, entered);
    QCOMPARE(reopened[0], QString("Иванов"));
    QCOMPARE(reopened[7], QString("Государственная"));
    QCOMPARE(reopened[9], QString("Умеренная"));
    QVERIFY(!Dialog(program).isVisible());
    // The fields still hold a complete enterprise, so a close that behaved like the button would
    // add it a second time.
    QCOMPARE(main.Enterprises().Count(), 1u);
    QCOMPARE(main.StringGrid1->model()->rowCount(), 2);
    QCOMPARE(FileSize(DataFile()), kEnterpriseRecordSize);
    QVERIFY(boxes.Boxes().empty());
  }

  void typingIntoTheListsCompletesAndKeepsTheTypedCase_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("stored");
    // The typed letters stay as typed and the item supplies the rest: г followed by
    // осударственная.
    QTest::newRow("lower-case ownership") << "ComboBox1"
                                          << "г" << kOwnershipOffset << "государственная";
    QTest::newRow("ownership as listed") << "ComboBox1"
                                         << "Ч" << kOwnershipOffset << "Частная";
    // Two items begin with these letters; the one earlier in the list wins, here ГОРНАЯ ahead of
    // ГОРНОДОБЫВАЮЩАЯ.
    QTest::newRow("first industry in list order")
        << "ComboBox2"
        << "гор" << kIndustryOffset << "горНАЯ ПРОМЫШЛЕННОСТЬ";
    // The fifth letter rules out ГОРНАЯ, so the completion has to move on to the next item instead
    // of keeping its first choice.
    QTest::newRow("more letters reach a later industry")
        << "ComboBox2"
        << "горнод" << kIndustryOffset << "горнодОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ";
    QTest::newRow("competition") << "ComboBox3"
                                 << "вЫ" << kCompetitionOffset << "вЫсокая";
    // Without a matching item nothing is appended and the text is stored as typed.
    QTest::newRow("no item begins with it") << "ComboBox3"
                                            << "Умеренная" << kCompetitionOffset << "Умеренная";
    QTest::newRow("latin letters") << "ComboBox1"
                                   << "Ltd" << kOwnershipOffset << "Ltd";
  }
  void typingIntoTheListsCompletesAndKeepsTheTypedCase() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, offset);
    QFETCH(QString, stored);

    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm2& form = Dialog(program);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* list = form.findChild<CompletingComboBox*>(box);
    list->setFocus();
    // The list starts with an item's text; selecting it lets the first key replace it instead of
    // adding to it.
    list->lineEdit()->selectAll();
    // Completion answers typing, so the text is sent as typing and not set on the field.
    TypeText(list, typed);
    // The completed ending counts as part of the text, not as a mere suggestion, and the press
    // that follows stores it without any further confirmation.
    QCOMPARE(list->currentText(), stored);
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    const EnterpriseRecord record = RecordInFile(DataFile(), 0);
    QCOMPARE(SlotText(record, static_cast<std::size_t>(offset)), stored);
    QVERIFY(ToRecord(program.MainWindow().Enterprises().At(0)) == record);
  }
};

// Builds main around an application object. The generated moc file belongs here because the test
// class is declared in this source file.
QTEST_MAIN(TestUnit2)
#include "tst_unit2.moc"
