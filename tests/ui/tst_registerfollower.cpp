// Two copies of the program on one register, as two main windows on the same data file: what one
// changes, the other's table shows, behind an open message box too; its current row stays on the
// same enterprise (nothing is current when the other copy deleted it), its view keeps its rows,
// an open add dialog keeps what is typed, and the details and query result windows show what they
// showed, the details window saying when its enterprise was deleted. A deletion takes the
// enterprise the user chose, whatever the other copy did meanwhile. A failure of a look and the
// data file's removal are said once, never over another open box.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>
#include <fstream>

#include "domain/SummaryColumns.h"
#include "registry/FileSystem.h"
#include "registry/RegisterFile.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/LookNotices.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenRegister.h"
#include "ui/ProgramWindows.h"
#include "ui/RegisterWatch.h"
#include "ui/StringConversion.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

namespace {

// How long a copy may take to show another's change in these tests: far beyond the second it
// takes, since the machines running them are shared and slow at times.
constexpr int kFollowTimeout = 10000;

// Another copy in the middle of its own change: the register's lock held on the data file until it
// lets go, or until it goes.
class AnotherCopysLock final {
 public:
  explicit AnotherCopysLock(const std::filesystem::path& file) {
    if (m_fs.Open(file, FileSystem::OpenMode::ReadWrite, m_held, 0) != 0) {
      m_held = FileSystem::kNoHandle;
      return;
    }
    if (m_fs.LockExclusive(m_held) != 0) LetGo();
  }
  AnotherCopysLock(const AnotherCopysLock&) = delete;
  AnotherCopysLock& operator=(const AnotherCopysLock&) = delete;
  ~AnotherCopysLock() { LetGo(); }

  bool Held() const noexcept { return m_held != FileSystem::kNoHandle; }
  void LetGo() noexcept {
    if (Held()) m_fs.Close(std::exchange(m_held, FileSystem::kNoHandle));
  }

 private:
  FileSystem& m_fs = SystemFileSystem();
  FileSystem::Handle m_held = FileSystem::kNoHandle;
};

std::vector<EnterpriseRecord> Records(const QStringList& names) {
  std::vector<EnterpriseRecord> records;
  for (const QString& name : names) records.push_back(TableRecord(ToU16(name)));
  return records;
}

// The names in the table's rows, the trailing empty row left out.
QStringList Names(const TForm1& form) {
  QStringList names;
  const QAbstractItemModel& model = form.TableModel();
  for (int row = 0; row + 1 < model.rowCount(); ++row) {
    names.append(model.index(row, 0).data().toString());
  }
  return names;
}

// The name in the current row; empty on the trailing empty row.
QString CurrentName(const TForm1& form) {
  return form.TableModel().index(form.CurrentRow() - 1, 0).data().toString();
}

// The table row (counted as CurrentRow counts) that shows the name; 0 when none does.
int RowOf(const TForm1& form, const QString& name) { return Names(form).indexOf(name) + 1; }

// The main window shows exactly what the data file holds, its current row selected.
void ExpectShowsTheFile(const TForm1& form, const std::filesystem::path& file) {
  const std::size_t count = FileSize(file) / kEnterpriseRecordSize;
  const QAbstractItemModel& model = form.TableModel();
  QCOMPARE(form.Enterprises().Count(), count);
  QCOMPARE(model.rowCount(), static_cast<int>(count) + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const EnterpriseRecord record = RecordInFile(file, i);
    QVERIFY2(ToRecord(form.Enterprises().At(i)) == record, qPrintable(QString::number(i)));
    const SummaryRow texts = SummaryColumns(record);
    for (int column = 0; column < model.columnCount(); ++column) {
      QCOMPARE(model.index(static_cast<int>(i), column).data().toString(),
               ToQString(texts[static_cast<std::size_t>(column)]));
    }
  }
  // The current row is selected; with nothing current, nothing is.
  const QItemSelectionModel& selection = *form.StringGrid1->selectionModel();
  if (form.StringGrid1->currentIndex().isValid()) {
    QVERIFY(selection.isRowSelected(form.CurrentRow() - 1, {}));
  } else {
    QVERIFY(!selection.hasSelection());
  }
}

// Nothing is current (another copy deleted the enterprise that was): the window takes the trailing
// empty row for the current one, and nothing is selected.
bool NothingCurrent(const TForm1& form) {
  return !form.StringGrid1->currentIndex().isValid() &&
         !form.StringGrid1->selectionModel()->hasSelection() &&
         form.CurrentRow() == form.TableModel().rowCount();
}

// Deletes the enterprise of that name through the window's own button, the question answered OK.
void DeleteThrough(TForm1& form, MessageBoxCatcher& boxes, const QString& name) {
  const int row = RowOf(form, name);
  QVERIFY2(row > 0, qPrintable(name));
  form.SetCurrentRow(row);
  boxes.Answer(QMessageBox::Ok);
  form.Button3->click();
}

// Puts a register in place as a person might, with another program: written beside, renamed over.
void ReplaceFile(const std::filesystem::path& file, const QStringList& names) {
  const std::filesystem::path beside = file.parent_path() / "written-elsewhere.tmp";
  WriteDataFile(beside, Records(names));
  std::filesystem::rename(beside, file);
}

// Counts the looks a copy makes at its data file: each looks at the file's status by its name at
// least once, and at most a few times.
class LookCounter final : public ForwardingFileSystem {
 public:
  explicit LookCounter(FileSystem& next = SystemFileSystem()) : ForwardingFileSystem(next) {}
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    if (path.filename() == "in.clt") ++m_looks;
    return ForwardingFileSystem::GetPathStatus(path, status);
  }
  int Looks() const { return m_looks; }

 private:
  int m_looks = 0;
};

// Enough counted looks at the file for at least two whole looks of the follower.
constexpr int kTwoLooks = 8;
// Two looks take about two seconds; far more is allowed on a slow machine.
constexpr int kLooksTimeout = 4 * kFollowTimeout;

// While it lives, message boxes are recorded instead of shown, except the first one: that one is
// shown for real (a modal box on the screen), `whileOpen` runs while it is open, and then it is
// closed (Cancel, for the question).
class FirstBoxOpen final {
 public:
  explicit FirstBoxOpen(std::function<void(QMessageBox&)> whileOpen)
      : m_whileOpen(std::move(whileOpen)) {
    SetMessageBoxHook([this](QMessageBox& box) {
      m_texts.append(box.text());
      if (std::exchange(m_opened, true)) return QMessageBox::Ok;
      auto answer = QMessageBox::NoButton;
      ModalWindowOpenedBy([&] { answer = static_cast<QMessageBox::StandardButton>(box.exec()); },
                          [&](QWidget& window) {
                            if (&window == &box) m_whileOpen(box);
                          });
      return answer;
    });
  }
  FirstBoxOpen(const FirstBoxOpen&) = delete;
  FirstBoxOpen& operator=(const FirstBoxOpen&) = delete;
  ~FirstBoxOpen() { SetMessageBoxHook(nullptr); }

  const QStringList& Texts() const { return m_texts; }

 private:
  std::function<void(QMessageBox&)> m_whileOpen;
  QStringList m_texts;
  bool m_opened = false;
};

// Two copies of the program on one register, written anew with these names first; message boxes
// are caught while they live.
struct TwoCopies {
  TwoCopies(const std::filesystem::path& file, const QStringList& names)
      : Other((WriteDataFile(file, Records(names)), file)), This(file), Form(This.MainWindow()) {}

  MessageBoxCatcher Boxes;
  Program Other;
  Program This;
  TForm1& Form;
};

enum class Change { Add, Delete, Replace };

// One step of what the other copy (or a person) does.
struct Step {
  Change What;
  QStringList Names;  // added, deleted one after another, or the new file's
};

}  // namespace

Q_DECLARE_METATYPE(Step)

class TestRegisterFollower : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }

  void Do(const Step& step, TForm1& other, MessageBoxCatcher& boxes) {
    switch (step.What) {
      case Change::Add:
        for (const QString& name : step.Names) other.AddEnterprise(TableRecord(ToU16(name)));
        break;
      case Change::Delete:
        for (const QString& name : step.Names) DeleteThrough(other, boxes, name);
        break;
      case Change::Replace:
        ReplaceFile(DataFile(), step.Names);
        break;
    }
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
  void init() { m_dir = std::make_unique<ScratchFolder>(); }
  void cleanup() { m_dir.reset(); }

  void currentRowStaysOnItsEnterprise_data() {
    QTest::addColumn<QString>("current");  // empty: the trailing empty row
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("expected");  // null: nothing current
    QTest::addColumn<QStringList>("after");
    const QStringList five{"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"};
    const QString nothing;
    QTest::newRow("an addition") << "Гамма" << Step{Change::Add, {"Жета"}} << "Гамма"
                                 << five + QStringList{"Жета"};
    QTest::newRow("an addition with the empty row current")
        << "" << Step{Change::Add, {"Жета"}} << "" << five + QStringList{"Жета"};
    QTest::newRow("the row above deleted") << "Гамма" << Step{Change::Delete, {"Альфа"}} << "Гамма"
                                           << QStringList{"Бета", "Гамма", "Дельта", "Эпсилон"};
    QTest::newRow("the row below deleted") << "Гамма" << Step{Change::Delete, {"Дельта"}} << "Гамма"
                                           << QStringList{"Альфа", "Бета", "Гамма", "Эпсилон"};
    QTest::newRow("its enterprise deleted: nothing current")
        << "Гамма" << Step{Change::Delete, {"Гамма"}} << nothing
        << QStringList{"Альфа", "Бета", "Дельта", "Эпсилон"};
    QTest::newRow("the last one deleted: nothing current")
        << "Эпсилон" << Step{Change::Delete, {"Эпсилон"}} << nothing
        << QStringList{"Альфа", "Бета", "Гамма", "Дельта"};
    QTest::newRow("it and the next deleted: nothing current")
        << "Гамма" << Step{Change::Delete, {"Дельта", "Гамма"}} << nothing
        << QStringList{"Альфа", "Бета", "Эпсилон"};
    QTest::newRow("its enterprise deleted, then others: still nothing")
        << "Гамма" << Step{Change::Delete, {"Гамма", "Эпсилон", "Альфа"}} << nothing
        << QStringList{"Бета", "Дельта"};
    QTest::newRow("the file replaced, the enterprise moved")
        << "Гамма" << Step{Change::Replace, {"Эпсилон", "Гамма", "Новое"}} << "Гамма"
        << QStringList{"Эпсилон", "Гамма", "Новое"};
    QTest::newRow("the file replaced by one without it: nothing current")
        << "Гамма" << Step{Change::Replace, {"Один", "Два", "Три", "Четыре"}} << nothing
        << QStringList{"Один", "Два", "Три", "Четыре"};
    QTest::newRow("the file replaced with the empty row current")
        << "" << Step{Change::Replace, {"Один", "Два"}} << "" << QStringList{"Один", "Два"};
  }

  // Whatever the other copy did, the table follows it within the timeout and keeps its current
  // row on the same enterprise; when that enterprise is gone, nothing is current rather than an
  // enterprise the user never chose. The model keeps Qt's rules throughout.
  void currentRowStaysOnItsEnterprise() {
    QFETCH(QString, current);
    QFETCH(Step, step);
    QFETCH(QString, expected);
    QFETCH(QStringList, after);
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"});
    auto& [boxes, other, program, form] = copies;
    QAbstractItemModelTester tester(&form.TableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    form.SetCurrentRow(current.isEmpty() ? 6 : RowOf(form, current));

    Do(step, other.MainWindow(), boxes);
    QTRY_COMPARE_WITH_TIMEOUT(Names(form), after, kFollowTimeout);
    if (expected.isNull()) {
      QVERIFY(NothingCurrent(form));
    } else {
      QVERIFY(form.StringGrid1->currentIndex().isValid());
      QCOMPARE(CurrentName(form), expected);
      if (expected.isEmpty()) QCOMPARE(form.CurrentRow(), after.size() + 1);
    }
    ExpectShowsTheFile(form, DataFile());
    ExpectShowsTheFile(other.MainWindow(), DataFile());
    QCOMPARE(boxes.Texts(), QStringList(step.What == Change::Delete ? step.Names.size() : 0,
                                        QStringLiteral("Удалить предприятие?")));
  }

  // The register may also tell of another copy's deletion as one row leaving rather than as a
  // reload: the current row leaving so leaves nothing current too, and a row leaving after that
  // changes nothing. This window's own deletion makes the next row current.
  void rowLeavingOnItsOwn() {
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"});
    auto& [boxes, other, program, form] = copies;
    QAbstractItemModelTester tester(&form.TableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The other copy deletes, and this one takes it in by the change log, row by row.
    EnterpriseList& elsewhere = other.MainWindow().Enterprises();
    const auto leave = [&](const QString& name) {
      QVERIFY(elsewhere.DeleteEnterprise(
          elsewhere.IdentityAt(static_cast<std::size_t>(RowOf(other.MainWindow(), name) - 1))));
      QCOMPARE(form.Enterprises().Follow(), EnterpriseList::Followed::Updated);
    };
    form.SetCurrentRow(RowOf(form, "Гамма"));
    leave("Альфа");
    QCOMPARE(CurrentName(form), QString("Гамма"));
    leave("Гамма");
    QVERIFY(NothingCurrent(form));
    leave("Эпсилон");
    QVERIFY(NothingCurrent(form));
    QCOMPARE(Names(form), (QStringList{"Бета", "Дельта"}));
    ExpectShowsTheFile(form, DataFile());

    DeleteThrough(form, boxes, "Бета");
    QCOMPARE(CurrentName(form), QString("Дельта"));
    ExpectShowsTheFile(form, DataFile());
  }

  // Rows that go above the top of the view, or the top row itself, leave the same enterprises in
  // sight: the view does not jump.
  void viewKeepsItsRows() {
    QStringList names;
    for (int i = 0; i < 200; ++i) names.append(QStringLiteral("Предприятие %1").arg(i));
    TwoCopies copies(DataFile(), names);
    auto& [boxes, other, program, form] = copies;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTableView& table = *form.StringGrid1;
    const auto topName = [&] {
      return form.TableModel().index(table.rowAt(0), 0).data().toString();
    };
    table.scrollTo(form.TableModel().index(100, 0), QAbstractItemView::PositionAtTop);
    form.SetCurrentRow(106);
    QCOMPARE(topName(), QString("Предприятие 100"));

    DeleteThrough(other.MainWindow(), boxes, "Предприятие 10");
    QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 199, kFollowTimeout);
    QCOMPARE(topName(), QString("Предприятие 100"));
    QCOMPARE(CurrentName(form), QString("Предприятие 105"));

    DeleteThrough(other.MainWindow(), boxes, "Предприятие 100");
    QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 198, kFollowTimeout);
    QCOMPARE(topName(), QString("Предприятие 101"));
    QCOMPARE(CurrentName(form), QString("Предприятие 105"));

    other.MainWindow().AddEnterprise(TableRecord(u"Новое"));
    QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 199, kFollowTimeout);
    QCOMPARE(topName(), QString("Предприятие 101"));
    QCOMPARE(CurrentName(form), QString("Предприятие 105"));

    // The current enterprise deleted there: nothing current, and the view stays; nor does it
    // move when more rows go or come.
    DeleteThrough(other.MainWindow(), boxes, "Предприятие 105");
    QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 198, kFollowTimeout);
    QCOMPARE(topName(), QString("Предприятие 101"));
    QVERIFY(NothingCurrent(form));
    DeleteThrough(other.MainWindow(), boxes, "Предприятие 101");
    other.MainWindow().AddEnterprise(TableRecord(u"Ещё"));
    // The addition seen, the deletion before it is too.
    QTRY_COMPARE_WITH_TIMEOUT(Names(form).last(), QString("Ещё"), kFollowTimeout);
    QCOMPARE(Names(form).size(), 198);
    QCOMPARE(topName(), QString("Предприятие 102"));
    QVERIFY(NothingCurrent(form));
    ExpectShowsTheFile(form, DataFile());
  }

  // The add dialog stays open with what is typed while the table follows the other copy; the
  // addition then goes after the other copy's.
  void openAddDialogKeepsWhatIsTyped() {
    TwoCopies copies(DataFile(), {"Альфа", "Бета"});
    auto& [boxes, other, program, form] = copies;
    form.SetCurrentRow(3);
    bool followed = false;
    const bool opened = WithModalWindow<TForm2>(
        [&] { form.Button1->click(); },
        [&](TForm2& dialog) {
          TypeText(dialog.Edit9, QStringLiteral("Своё"));
          TypeText(dialog.Edit1, QStringLiteral("Петров"));
          DeleteThrough(other.MainWindow(), boxes, "Альфа");
          other.MainWindow().AddEnterprise(TableRecord(u"Чужое"));
          QTRY_COMPARE_WITH_TIMEOUT(Names(form), (QStringList{"Бета", "Чужое"}), kFollowTimeout);
          followed = true;
          QVERIFY(dialog.isVisible());
          QCOMPARE(QApplication::activeModalWidget(), &dialog);
          QCOMPARE(dialog.Edit9->text(), QString("Своё"));
          QCOMPARE(dialog.Edit1->text(), QString("Петров"));
          QVERIFY(dialog.Edit1->hasFocus());
          dialog.Edit8->setText(QStringLiteral("3"));
          dialog.Button1->click();
        });
    QVERIFY(opened);
    QVERIFY(followed);
    QCOMPARE(boxes.Texts(), QStringList{"Удалить предприятие?"});
    QCOMPARE(Names(form), (QStringList{"Бета", "Чужое", "Своё"}));
    QCOMPARE(CurrentName(form), QString("Своё"));
    ExpectShowsTheFile(form, DataFile());
    QTRY_COMPARE_WITH_TIMEOUT(Names(other.MainWindow()), Names(form), kFollowTimeout);
  }

  // The details window and the query results show what they showed, while the main table
  // follows the other copy's deletions underneath them.
  void detailsAndQueryResultsShowWhatTheyShowed() {
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"});
    auto& [boxes, other, program, form] = copies;

    form.SetCurrentRow(RowOf(form, "Гамма"));
    const bool detailsOpened = WithModalWindow<TForm3>(
        [&] { form.Button2->click(); },
        [&](TForm3& details) {
          DeleteThrough(other.MainWindow(), boxes, "Гамма");
          QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 4, kFollowTimeout);
          QCOMPARE(details.windowTitle(),
                   QString("Информация о предприятии (удалено в другой копии программы) - Гамма"));
          QCOMPARE(details.Edit5->text(), QString("Трубы"));
          QVERIFY(details.isVisible());
        });
    QVERIFY(detailsOpened);

    TForm5& results = *program.Windows().Form5;
    QStringList shown;
    const bool queried = WithModalWindow<TForm6>(
        [&] { form.Button4->click(); },
        [&](TForm6& query) {
          query.Edit1->setText(QStringLiteral("а"));
          WithModalWindow<TForm5>(
              [&] { query.Button1->click(); },
              [&](TForm5&) {
                DeleteThrough(other.MainWindow(), boxes, "Бета");
                other.MainWindow().AddEnterprise(TableRecord(u"Жета"));
                QTRY_COMPARE_WITH_TIMEOUT(Names(form),
                                          (QStringList{"Альфа", "Дельта", "Эпсилон", "Жета"}),
                                          kFollowTimeout);
                for (int row = 0; row < results.ResultModel().rowCount(); ++row) {
                  shown.append(results.ResultModel().index(row, 0).data().toString());
                }
              });
        });
    QVERIFY(queried);
    QCOMPARE(shown, (QStringList{"Альфа", "Бета", "Дельта", ""}));
    ExpectShowsTheFile(form, DataFile());
  }

  // Another copy deletes the enterprise current here while its details are open (another one
  // gone first changes nothing): the details window says it is deleted and keeps its fields,
  // nothing is current afterwards, and Удалить deletes nothing. This copy's own deletion still
  // makes the next row current.
  void enterpriseDeletedElsewhereIsNotDeletedHere() {
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"});
    auto& [boxes, other, program, form] = copies;
    form.SetCurrentRow(RowOf(form, "Гамма"));
    const bool opened = WithModalWindow<TForm3>(
        [&] { form.Button2->click(); },
        [&](TForm3& details) {
          DeleteThrough(other.MainWindow(), boxes, "Альфа");
          QTRY_COMPARE_WITH_TIMEOUT(Names(form).size(), 4, kFollowTimeout);
          QCOMPARE(details.windowTitle(), QString("Информация о предприятии - Гамма"));
          QCOMPARE(CurrentName(form), QString("Гамма"));
          DeleteThrough(other.MainWindow(), boxes, "Гамма");
          QTRY_COMPARE_WITH_TIMEOUT(
              details.windowTitle(),
              QString("Информация о предприятии (удалено в другой копии программы) - Гамма"),
              kFollowTimeout);
          QCOMPARE(Names(form), (QStringList{"Бета", "Дельта", "Эпсилон"}));
          QCOMPARE(details.Edit5->text(), QString("Трубы"));
          QVERIFY(NothingCurrent(form));
        });
    QVERIFY(opened);
    boxes.Clear();

    boxes.Answer(QMessageBox::Ok);
    form.Button3->click();
    QCOMPARE(boxes.Texts(), QStringList{"Предприятие не выбрано"});
    QCOMPARE(FileSize(DataFile()), 3 * kEnterpriseRecordSize);
    QVERIFY(NothingCurrent(form));

    // A new look at the details shows the enterprise as it is.
    form.SetCurrentRow(RowOf(form, "Дельта"));
    QString caption;
    QVERIFY(WithModalWindow<TForm3>([&] { form.Button2->click(); },
                                    [&](TForm3& details) { caption = details.windowTitle(); }));
    QCOMPARE(caption, QString("Информация о предприятии - Дельта"));

    boxes.Clear();
    DeleteThrough(form, boxes, "Дельта");
    QCOMPARE(boxes.Texts(), QStringList{"Удалить предприятие?"});
    QCOMPARE(Names(form), (QStringList{"Бета", "Эпсилон"}));
    QCOMPARE(CurrentName(form), QString("Эпсилон"));
    ExpectShowsTheFile(form, DataFile());
  }

  void followsBehindAnOpenMessageBox_data() {
    QTest::addColumn<Step>("meanwhile");  // what the other copy does while the question is open
    QTest::addColumn<int>("answer");      // the button pressed in the question
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("current");  // null: nothing current
    QTest::addColumn<QStringList>("texts");
    const QString question = QStringLiteral("Удалить предприятие?");
    QTest::newRow("another copy adds, then Cancel")
        << Step{Change::Add, {"Жета", "Эта"}} << static_cast<int>(QMessageBox::Cancel)
        << QStringList{"Альфа", "Бета", "Гамма", "Жета", "Эта"} << "Гамма" << QStringList{question};
    QTest::newRow("another copy deletes another one, then OK")
        << Step{Change::Delete, {"Альфа"}} << static_cast<int>(QMessageBox::Ok)
        << QStringList{"Бета"} << "" << QStringList{question, question};
    QTest::newRow("another copy deletes the chosen one, then OK")
        << Step{Change::Delete, {"Гамма"}} << static_cast<int>(QMessageBox::Ok)
        << QStringList{"Альфа", "Бета"} << QString()
        << QStringList{question, question, QString::fromUtf8(kEnterpriseGoneMessage)};
  }

  // A message box open here (the deletion's question) does not stop the table from following:
  // the other copy's change shows while the box is still open, with the current row kept on its
  // enterprise or nothing current. Answered then, the deletion takes the chosen enterprise or
  // nothing.
  void followsBehindAnOpenMessageBox() {
    QFETCH(Step, meanwhile);
    QFETCH(int, answer);
    QFETCH(QStringList, after);
    QFETCH(QString, current);
    QFETCH(QStringList, texts);
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма"});
    auto& [caught, other, program, form] = copies;
    form.SetCurrentRow(RowOf(form, "Гамма"));
    QStringList shownBehind;
    bool nothingBehind = false;
    FirstBoxOpen boxes([&](QMessageBox& question) {
      TForm1& there = other.MainWindow();
      for (const QString& name : meanwhile.Names) {
        if (meanwhile.What == Change::Add) there.AddEnterprise(TableRecord(ToU16(name)));
        if (meanwhile.What == Change::Delete) {
          there.SetCurrentRow(RowOf(there, name));
          there.Button3->click();  // the question there is answered OK
        }
      }
      QStringList expected = Names(there);
      QTRY_COMPARE_WITH_TIMEOUT(Names(form), expected, kFollowTimeout);
      QVERIFY(question.isVisible());
      QCOMPARE(QApplication::activeModalWidget(), &question);
      shownBehind = Names(form);
      nothingBehind = NothingCurrent(form);
      question.button(static_cast<QMessageBox::StandardButton>(answer))->click();
    });
    form.Button3->click();
    QVERIFY(!shownBehind.isEmpty());
    QCOMPARE(nothingBehind, meanwhile.Names.contains("Гамма"));
    QCOMPARE(boxes.Texts(), texts);
    QCOMPARE(Names(form), after);
    if (current.isNull()) {
      QVERIFY(NothingCurrent(form));
    } else {
      QCOMPARE(CurrentName(form), current);
    }
    ExpectShowsTheFile(form, DataFile());
  }

  void toldAfterTheOpenBoxCloses_data() {
    QTest::addColumn<bool>("fails");  // a look fails, else the data file is removed
    QTest::newRow("a look fails") << true;
    QTest::newRow("the data file removed") << false;
  }

  // What a look has to say while a message box is open (its failure, the data file removed) is
  // said once the box has closed, and once: no box opens over another.
  void toldAfterTheOpenBoxCloses() {
    QFETCH(bool, fails);
    WriteDataFile(DataFile(), Records({"Альфа", "Бета"}));
    FaultyFileSystem faulty;
    LookCounter looks(faulty);
    Program program(DataFile(), looks);
    TForm1& form = program.MainWindow();
    form.SetCurrentRow(1);
    int boxesWhileOpen = 0;
    FirstBoxOpen* opened = nullptr;
    FirstBoxOpen boxes([&](QMessageBox& question) {
      if (fails) {
        // The next look finds the file changed and fails to open it.
        faulty.FailOn(FaultyFileSystem::Call::Open, oserror::kDeviceFailure, 1, "in.clt");
        const EnterpriseRecord appended = TableRecord(u"Чужое");
        std::ofstream(DataFile(), std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(&appended), sizeof appended);
      } else {
        std::filesystem::remove(DataFile());
        QTRY_VERIFY_WITH_TIMEOUT(Names(form).isEmpty(), kFollowTimeout);
      }
      const int before = looks.Looks();
      QTRY_VERIFY_WITH_TIMEOUT(looks.Looks() >= before + kTwoLooks, kLooksTimeout);
      QCOMPARE(QApplication::activeModalWidget(), &question);
      boxesWhileOpen = static_cast<int>(opened->Texts().size());
    });
    opened = &boxes;
    form.Button3->click();  // the question closed: Cancel
    QCOMPARE(boxesWhileOpen, 1);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 2, kFollowTimeout);
    const int before = looks.Looks();
    QTRY_VERIFY_WITH_TIMEOUT(looks.Looks() >= before + kTwoLooks, kLooksTimeout);
    QCOMPARE(boxes.Texts().size(), 2);
    if (fails) {
      QVERIFY(!boxes.Texts()[1].isEmpty());
      QVERIFY(boxes.Texts()[1] != QString::fromUtf8(kRegisterFileRemovedMessage));
    } else {
      QCOMPARE(boxes.Texts()[1], QString::fromUtf8(kRegisterFileRemovedMessage));
    }
  }

  void registerFileRemovedIsSaid_data() {
    QTest::addColumn<bool>("removed");  // else emptied: an empty file put in its place
    QTest::newRow("removed") << true;
    QTest::newRow("emptied") << false;
  }

  // The data file removed from outside: the table empties and the user is told once; a file put
  // there again and removed again is told again. An emptied file only empties the table.
  void registerFileRemovedIsSaid() {
    QFETCH(bool, removed);
    WriteDataFile(DataFile(), Records({"Альфа", "Бета"}));
    LookCounter looks;
    MessageBoxCatcher boxes;
    Program program(DataFile(), looks);
    TForm1& form = program.MainWindow();
    const QStringList told{QString::fromUtf8(kRegisterFileRemovedMessage)};

    if (removed) {
      std::filesystem::remove(DataFile());
    } else {
      ReplaceFile(DataFile(), {});
    }
    QTRY_VERIFY_WITH_TIMEOUT(Names(form).isEmpty(), kFollowTimeout);
    const int before = looks.Looks();
    QTRY_VERIFY_WITH_TIMEOUT(looks.Looks() >= before + kTwoLooks, kLooksTimeout);
    QCOMPARE(boxes.Texts(), removed ? told : QStringList{});
    QCOMPARE(form.CurrentRow(), 1);

    ReplaceFile(DataFile(), {"Гамма"});
    QTRY_COMPARE_WITH_TIMEOUT(Names(form), QStringList{"Гамма"}, kFollowTimeout);
    std::filesystem::remove(DataFile());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts(), removed ? told + told : told, kFollowTimeout);
    QVERIFY(Names(form).isEmpty());
    QVERIFY(!std::filesystem::exists(DataFile()));
  }

  // The register named relative to the working folder, as the program names it: its folder is
  // watched all the same, so a register created where none was is seen through the watcher (the
  // one-second look stopped here), and no look complains of anything meanwhile.
  void registerCreatedWhereNoneWasIsWatched() {
    static QStringList complaints;
    complaints.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type != QtDebugMsg && type != QtInfoMsg) complaints.append(text);
        });
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QString::fromStdU16String(m_dir->Path().u16string())));
    const auto restore = qScopeGuard([&] {
      QDir::setCurrent(workingFolder);
      qInstallMessageHandler(before);
    });
    MessageBoxCatcher boxes;
    LookCounter looks;
    Program other("in.clt", looks);
    Program program("in.clt");
    program.Register().Watch().EverySecond().stop();
    QVERIFY(!std::filesystem::exists(DataFile()));
    boxes.Clear();  // each copy's load said the file was not found

    other.MainWindow().AddEnterprise(TableRecord(u"Новое"));
    QTRY_COMPARE_WITH_TIMEOUT(Names(program.MainWindow()), QStringList{"Новое"}, kFollowTimeout);
    const int seen = looks.Looks();
    QTRY_VERIFY_WITH_TIMEOUT(looks.Looks() >= seen + kTwoLooks, kLooksTimeout);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(u'\n')));
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
  }

  void deletionTakesTheChosenEnterprise_data() {
    QTest::addColumn<Step>("meanwhile");  // what the other copy does while the question is open
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("boxes");
    const QString question = QStringLiteral("Удалить предприятие?");
    QTest::newRow("nothing") << Step{Change::Add, {}}
                             << QStringList{"Альфа", "Бета", "Дельта", "Эпсилон"} << "Дельта"
                             << QStringList{question};
    QTest::newRow("the row above deleted")
        << Step{Change::Delete, {"Альфа"}} << QStringList{"Бета", "Дельта", "Эпсилон"} << "Дельта"
        << QStringList{question, question};
    QTest::newRow("an addition") << Step{Change::Add, {"Жета"}}
                                 << QStringList{"Альфа", "Бета", "Дельта", "Эпсилон", "Жета"}
                                 << "Дельта" << QStringList{question};
    QTest::newRow("the file replaced, the enterprise moved up")
        << Step{Change::Replace, {"Гамма", "Новое"}} << QStringList{"Новое"} << "Новое"
        << QStringList{question};
    QTest::newRow("the same enterprise deleted: nothing more")
        << Step{Change::Delete, {"Гамма"}} << QStringList{"Альфа", "Бета", "Дельта", "Эпсилон"}
        << "Дельта" << QStringList{question, question, QString::fromUtf8(kEnterpriseGoneMessage)};
  }

  // The chosen enterprise is taken when the button is pressed; whatever the other copy does
  // while the question is open (this copy has not looked at the file since), the deletion takes
  // exactly that enterprise, or nothing when it is gone.
  void deletionTakesTheChosenEnterprise() {
    QFETCH(Step, meanwhile);
    QFETCH(QStringList, after);
    QFETCH(QString, current);
    QFETCH(QStringList, boxes);
    TwoCopies copies(DataFile(), {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"});
    auto& [catcher, other, program, form] = copies;
    form.SetCurrentRow(RowOf(form, "Гамма"));
    QStringList texts;
    bool asked = false;
    SetMessageBoxHook([&](QMessageBox& box) {
      texts.append(box.text());
      if (!asked) {
        asked = true;
        Do(meanwhile, other.MainWindow(), catcher);
      }
      return QMessageBox::Ok;
    });
    const auto unhook = qScopeGuard([] { SetMessageBoxHook(nullptr); });
    form.Button3->click();
    QCOMPARE(texts, boxes);
    QCOMPARE(Names(form), after);
    QCOMPARE(CurrentName(form), current);
    ExpectShowsTheFile(form, DataFile());
    QTRY_COMPARE_WITH_TIMEOUT(Names(other.MainWindow()), after, kFollowTimeout);
  }

  void deletionTakesTheChosenTwin_data() {
    QTest::addColumn<int>("deletedThere");  // the row of the twin the other copy deletes
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("boxes");
    const QString question = QStringLiteral("Удалить предприятие?");
    QTest::newRow("the other twin deleted there")
        << 2 << QStringList{"Альфа"} << QStringList{question, question};
    QTest::newRow("the chosen twin deleted there")
        << 3 << QStringList{"Альфа", "Близнец"}
        << QStringList{question, question, QString::fromUtf8(kEnterpriseGoneMessage)};
  }

  // Two enterprises byte for byte the same: this copy chooses the second, and while its question
  // is open the other copy deletes one of them. OK deletes the very one chosen, or nothing when
  // that one is gone; the other twin stays either way.
  void deletionTakesTheChosenTwin() {
    QFETCH(int, deletedThere);
    QFETCH(QStringList, after);
    QFETCH(QStringList, boxes);
    TwoCopies copies(DataFile(), {"Альфа"});
    auto& [catcher, other, program, form] = copies;
    TForm1& there = other.MainWindow();
    there.AddEnterprise(TableRecord(u"Близнец"));
    there.AddEnterprise(TableRecord(u"Близнец"));
    QTRY_COMPARE_WITH_TIMEOUT(Names(form), (QStringList{"Альфа", "Близнец", "Близнец"}),
                              kFollowTimeout);
    form.SetCurrentRow(3);
    QStringList texts;
    SetMessageBoxHook([&](QMessageBox& box) {
      texts.append(box.text());
      if (texts.size() == 1) {
        there.SetCurrentRow(deletedThere);
        there.Button3->click();  // its question answered OK here as well
      }
      return QMessageBox::Ok;
    });
    const auto unhook = qScopeGuard([] { SetMessageBoxHook(nullptr); });
    form.Button3->click();
    QCOMPARE(texts, boxes);
    QCOMPARE(Names(form), after);
    ExpectShowsTheFile(form, DataFile());
    QTRY_COMPARE_WITH_TIMEOUT(Names(there), after, kFollowTimeout);
  }

  // While another copy is in the middle of a change (its lock held, the file half rewritten),
  // the table keeps what it showed; when that lasts, the title says so until it is over.
  void changeElsewhereThatLastsIsSaid() {
    WriteDataFile(DataFile(), Records({"Альфа", "Бета"}));
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    const QString title = form.windowTitle();
    AnotherCopysLock lock(DataFile());
    QVERIFY(lock.Held());
    // Half rewritten: the second record already over the first.
    const EnterpriseRecord moved = TableRecord(u"Бета");
    {
      std::fstream file(DataFile(), std::ios::in | std::ios::out | std::ios::binary);
      file.write(reinterpret_cast<const char*>(&moved), sizeof moved);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        form.windowTitle().endsWith(QString::fromUtf8(LookNotices::kChangingElsewhereMark)), 5000);
    QCOMPARE(Names(form), (QStringList{"Альфа", "Бета"}));
    lock.LetGo();
    QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), title, kFollowTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(Names(form), (QStringList{"Бета", "Бета"}), kFollowTimeout);
  }

  void changeWaitsForAnotherCopy_data() {
    QTest::addColumn<bool>("letGo");  // the other copy lets the register go while this one waits
    QTest::addColumn<QString>("giveUp");  // how the user gives the wait up, if they do
    QTest::newRow("let go in time") << true << QString();
    QTest::newRow("held past the wait") << false << QString();
    QTest::newRow("given up with the button") << false << QString("button");
    QTest::newRow("given up with Escape") << false << QString("escape");
  }

  // While another copy holds the register's lock, an addition waits under the busy cursor, and
  // past a second the progress window says what it waits for; the table is not looked at from
  // inside the wait, though the other copy appended meanwhile. Let go in time, the addition
  // goes after the other copy's; held past the wait, the error box says the register is busy
  // and nothing changed; given up by the user (the button, Escape), nothing changed and nothing
  // is said.
  void changeWaitsForAnotherCopy() {
    QFETCH(bool, letGo);
    QFETCH(QString, giveUp);
    WriteDataFile(DataFile(), Records({"Альфа"}));
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    if (!letGo) {
      form.Enterprises().SetLockWait(std::chrono::milliseconds(giveUp.isEmpty() ? 1500 : 20000));
    }

    // The other copy, in the middle of its own change: the lock taken, a record appended.
    AnotherCopysLock lock(DataFile());
    QVERIFY(lock.Held());
    {
      const EnterpriseRecord appended = TableRecord(u"Чужое");
      std::ofstream(DataFile(), std::ios::binary | std::ios::app)
          .write(reinterpret_cast<const char*>(&appended), sizeof appended);
    }

    QString waitingText;
    bool busyCursor = false;
    QTimer watcher;
    watcher.setInterval(20);
    connect(&watcher, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (QGuiApplication::overrideCursor() != nullptr &&
          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor) {
        busyCursor = true;
      }
      if (modal == nullptr || modal->objectName() != QStringLiteral("ProgressWindow")) return;
      // What it said while it waited (once the wait is over it shows the work's own text).
      if (waitingText.isEmpty()) waitingText = modal->findChild<QLabel*>()->text();
      if (letGo) lock.LetGo();
      if (giveUp == "button") {
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("CancelButton"));
        if (cancel != nullptr && cancel->isVisible()) cancel->click();
      } else if (giveUp == "escape") {
        QTest::keyClick(modal, Qt::Key_Escape);
      }
    });
    watcher.start();
    RunGuarded(&form, [&] { form.AddEnterprise(TableRecord(u"Своё")); });
    watcher.stop();

    QCOMPARE(waitingText, QString("Ожидание: реестр изменяет другая копия программы..."));
    QVERIFY(busyCursor);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    if (letGo) {
      QVERIFY(boxes.Texts().isEmpty());
      QCOMPARE(Names(form), (QStringList{"Альфа", "Чужое", "Своё"}));
    } else {
      if (giveUp.isEmpty()) {
        QCOMPARE(boxes.Texts(), QStringList{WithFullStop(QString::fromUtf8(kRegisterBusyMessage))});
        QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::Critical);
      } else {
        QVERIFY(boxes.Texts().isEmpty());
      }
      QCOMPARE(FileSize(DataFile()), 2 * kEnterpriseRecordSize);
      // While the other copy is in the middle of its change, the table shows what it showed.
      QTest::qWait(300);
      QCOMPARE(Names(form), QStringList{"Альфа"});
      lock.LetGo();
    }
    QTRY_VERIFY_WITH_TIMEOUT(Names(form).size() == static_cast<int>(form.Enterprises().Count()),
                             kFollowTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(form.Enterprises().Count(),
                              FileSize(DataFile()) / kEnterpriseRecordSize, kFollowTimeout);
    ExpectShowsTheFile(form, DataFile());
  }
};

QTEST_MAIN(TestRegisterFollower)
#include "tst_registerfollower.moc"
