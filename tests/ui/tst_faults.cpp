// Faults of the data file as the user meets them through the windows: the exact error box, the
// data file byte for byte, no temporary file left, the table and the register agreeing, and the
// next successful save writing the right register.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QtTest>

#include "domain/SummaryColumns.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/FaultRows.h"
#include "support/FaultyFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/StringConversion.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

using Call = FaultyFileSystem::Call;
Q_DECLARE_METATYPE(Call)

namespace {

// The text for a failure the register has no words of its own for: the system's number.
QString DeviceFailureText() { return QStringLiteral("I/O error %1.").arg(oserror::kDeviceFailure); }

// The table shows exactly these enterprises, then one empty row, and the register holds them.
void ExpectWindowShows(TForm1& form, const std::vector<EnterpriseRecord>& records) {
  const QAbstractItemModel& model = *form.StringGrid1->model();
  QCOMPARE(model.rowCount(), static_cast<int>(records.size()) + 1);
  QCOMPARE(form.Enterprises().Count(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    QVERIFY2(ToRecord(form.Enterprises().At(i)) == records[i], qPrintable(QString::number(i)));
    const SummaryRow expected = SummaryColumns(records[i]);
    for (int column = 0; column < model.columnCount(); ++column) {
      QCOMPARE(model.index(static_cast<int>(i), column).data().toString(),
               ToQString(expected[static_cast<std::size_t>(column)]));
    }
  }
  for (int column = 0; column < model.columnCount(); ++column) {
    QCOMPARE(model.index(static_cast<int>(records.size()), column).data().toString(), QString());
  }
}

// The register's file, by how its name ends.
const QString kRegister = QString::fromStdString(NameEnding(FileRole::Register));

void ExpectErrorBox(const CaughtBox& box, const QString& text) {
  QCOMPARE(box.Text, text);
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Title, QCoreApplication::applicationName());
  QCOMPARE(box.Buttons, QStringList{"OK"});
}

}  // namespace

class TestFaults : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_folder;
  std::filesystem::path DataFile() const { return *m_folder / "in.clt"; }

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
  void init() { m_folder = std::make_unique<ScratchFolder>(); }
  void cleanup() { m_folder.reset(); }

  void loadFaults_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("file");  // the file it is on, by how its name ends
    QTest::addColumn<int>("osError");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<qulonglong>("claimedSize");  // 0: the file's own size
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("loaded");
    QTest::newRow("too many open files")
        << Call::Open << QString(kRegister) << oserror::kTooManyOpenFiles << 1 << qulonglong{0}
        << "Too many open files." << 0;
    QTest::newRow("name too long") << Call::Open << QString(kRegister) << oserror::kBadName << 1
                                   << qulonglong{0} << "Invalid file name - %1." << 0;
    QTest::newRow("status") << Call::GetStatus << QString(kRegister) << oserror::kDeviceFailure << 1
                            << qulonglong{0} << DeviceFailureText() << 0;
    QTest::newRow("first read") << Call::Read << QString(kRegister) << oserror::kDeviceFailure << 1
                                << qulonglong{0} << DeviceFailureText() << 0;
    QTest::newRow("second read") << Call::Read << QString(kRegister) << oserror::kDeviceFailure << 2
                                 << qulonglong{0} << DeviceFailureText() << 256;
    QTest::newRow("file ends before its size")
        << Call::None << QString() << 0 << 0 << qulonglong{305 * kEnterpriseRecordSize}
        << "Read beyond end of file." << 300;
  }

  // A load that stops shows its error once and keeps what it read; nothing the load missed is
  // lost at the next change.
  void loadFaults() {
    QFETCH(Call, call);
    QFETCH(QString, file);
    QFETCH(int, osError);
    QFETCH(int, occurrence);
    QFETCH(qulonglong, claimedSize);
    QFETCH(QString, message);
    QFETCH(int, loaded);
    const std::vector<EnterpriseRecord> records = SampleRegister(300, u"Предприятие", true);
    const Bytes original = FileOf(records);
    WriteBytes(DataFile(), original);

    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    fs.FailOn(call, osError, occurrence, file.toStdString());
    if (claimedSize) fs.ReportSize(claimedSize);
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    Disarm(fs);
    fs.ReportRealSize();

    QCOMPARE(boxes.Boxes().size(), 1u);
    ExpectErrorBox(boxes.Boxes()[0],
                   message.replace("%1", QString::fromStdString(DataFile().string())));
    std::vector<EnterpriseRecord> expected(records.begin(), records.begin() + loaded);
    ExpectWindowShows(form, expected);
    QCOMPARE(form.CurrentRow(), 1);
    QCOMPARE(ReadBytes(DataFile()), original);
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});

    boxes.Clear();
    if (call == Call::Read || claimedSize) {
      // Stopped part of the way through the file (the first read included): a deletion is
      // refused, saying why, and an addition goes after every record of the file. Where the file is
      // as it was opened, the list stays partly loaded; where it is not (it was shorter than it
      // claimed), the addition reads it whole first.
      if (loaded > 0) {
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(boxes.Texts(), QStringList{QString::fromUtf8(kRegisterPartlyLoadedMessage)});
        boxes.Clear();
      }
      form.AddEnterprise(TableRecord(u"Новое"));
      QVERIFY(boxes.Boxes().empty());
      if (claimedSize) expected = records;
      expected.push_back(TableRecord(u"Новое"));
      ExpectWindowShows(form, expected);
      QCOMPARE(form.Enterprises().PartlyLoaded(), claimedSize == 0);
      std::vector<EnterpriseRecord> inFile = records;
      inFile.push_back(TableRecord(u"Новое"));
      QCOMPARE(ReadBytes(DataFile()), FileOf(inFile));
      QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
      return;
    }
    // A load that could not open the file read nothing of it: the next change reads the whole
    // file first, then is made: a deletion when there is something to delete, else an addition.
    // Nothing was written over unseen: no backup.
    expected = records;
    if (loaded > 0) {
      QTest::mouseClick(form.Button3, Qt::LeftButton);
      QCOMPARE(boxes.Texts(), QStringList{"Удалить предприятие?"});
      expected.erase(expected.begin());
    } else {
      form.AddEnterprise(TableRecord(u"Новое"));
      QVERIFY(boxes.Boxes().empty());
      expected.push_back(TableRecord(u"Новое"));
    }
    ExpectWindowShows(form, expected);
    QCOMPARE(ReadBytes(DataFile()), FileOf(expected));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
  }

  void deleteFaults_data() { AddFaultRows(DeletionFaults()); }

  // A deletion whose save fails: the error box, the enterprise still in the register, the table
  // and the file; the next deletion deletes it.
  void deleteFaults() {
    QFETCH(NamedFault, fault);
    std::vector<EnterpriseRecord> records = SampleRegister(300, u"Предприятие", true);
    const Bytes original = FileOf(records);
    WriteBytes(DataFile(), original);

    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    QVERIFY(boxes.Boxes().empty());
    form.SetCurrentRow(2);
    Arm(fs, fault);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    Disarm(fs);

    QCOMPARE(boxes.Boxes().size(), 2u);
    QCOMPARE(boxes.Boxes()[0].Text, QString("Удалить предприятие?"));
    ExpectErrorBox(boxes.Boxes()[1], ErrorBoxText(fault));
    // The enterprise stays in the register and the table, as in the file.
    ExpectWindowShows(form, records);
    QCOMPARE(form.CurrentRow(), 2);
    QCOMPARE(ReadBytes(DataFile()), original);
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});

    boxes.Clear();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{"Удалить предприятие?"});
    records.erase(records.begin() + 1);
    ExpectWindowShows(form, records);
    QCOMPARE(form.CurrentRow(), 2);
    QCOMPARE(ReadBytes(DataFile()), FileOf(records));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
  }

  // An addition appends one record to the file it loaded: the ways that can fail.
  void addFaults_data() { AddFaultRows(AppendFaults()); }

  // An addition whose save fails: the error box, the dialog still open with its contents, the
  // register, the table and the data file as they were; pressing "Добавить" again adds it once.
  void addFaults() {
    QFETCH(NamedFault, fault);
    std::vector<EnterpriseRecord> records = SampleRegister(300, u"Предприятие", true);
    const Bytes original = FileOf(records);
    WriteBytes(DataFile(), original);

    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    form.SetCurrentRow(5);
    const auto insideDialog = [&](TForm2& dialog) {
      dialog.Edit9->setText(QStringLiteral("Новое"));
      Arm(fs, fault);
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
      Disarm(fs);
      QCOMPARE(boxes.Boxes().size(), 1u);
      ExpectErrorBox(boxes.Boxes()[0], ErrorBoxText(fault));
      QVERIFY(dialog.isVisible());
      QCOMPARE(dialog.Edit9->text(), QString("Новое"));
      ExpectWindowShows(form, records);
      QCOMPARE(ReadBytes(DataFile()), original);
      QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});

      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    };
    QVERIFY(WithModalWindow<TForm2>([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); },
                                    insideDialog));
    if (QTest::currentTestFailed()) return;

    QCOMPARE(boxes.Boxes().size(), 1u);
    QCOMPARE(form.Enterprises().Count(), 301u);
    QVERIFY(form.Enterprises().At(300).Name == u"Новое");
    records.push_back(ToRecord(form.Enterprises().At(300)));
    ExpectWindowShows(form, records);
    QCOMPARE(form.CurrentRow(), 5);
    QCOMPARE(ReadBytes(DataFile()), FileOf(records));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
  }

  // A second copy of the program on the register starts with no notice and writes too: its
  // addition goes after the first copy's, which it takes in first.
  void secondCopyWritesToo() {
    std::vector<EnterpriseRecord> records = SampleRegister(3, u"Предприятие", true);
    WriteBytes(DataFile(), FileOf(records));

    MessageBoxCatcher boxes;
    Program first(DataFile());
    Program second(DataFile());
    QVERIFY(boxes.Boxes().empty());
    first.MainWindow().AddEnterprise(TableRecord(u"Первое"));
    second.MainWindow().AddEnterprise(TableRecord(u"Второе"));
    records.push_back(TableRecord(u"Первое"));
    records.push_back(TableRecord(u"Второе"));
    ExpectWindowShows(second.MainWindow(), records);
    QCOMPARE(ReadBytes(DataFile()), FileOf(records));
    QVERIFY(boxes.Boxes().empty());
  }

  // A copy that may not write the register's file says so at start-up and shows it for
  // reading only: its add and delete commands refuse with the same message and change nothing.
  void copyThatMayNotWriteIsReadOnly() {
    const std::vector<EnterpriseRecord> records = SampleRegister(3, u"Предприятие", true);
    WriteBytes(DataFile(), FileOf(records));
    const QString notice = QString::fromUtf8(kRegisterReadOnlyMessage);
    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    fs.FailOn(Call::Open, oserror::kAccessDenied);  // the open for writing
    Program program(DataFile(), fs);
    QCOMPARE(boxes.Texts(), QStringList{notice});
    QCOMPARE(boxes.Boxes()[0].Icon, QMessageBox::NoIcon);
    ExpectWindowShows(program.MainWindow(), records);

    boxes.Clear();
    bool dialogOpened = false;
    QTimer::singleShot(0, &program.MainWindow(), [&] {
      if (auto* dialog = QApplication::activeModalWidget()) {
        dialogOpened = true;
        dialog->close();
      }
    });
    QTest::mouseClick(program.MainWindow().Button1, Qt::LeftButton);
    QVERIFY(!dialogOpened);
    QTest::mouseClick(program.MainWindow().Button3, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), (QStringList{notice, notice}));
    // With the empty row current there is nothing to delete, read-only or not.
    boxes.Clear();
    program.MainWindow().SetCurrentRow(4);
    QTest::mouseClick(program.MainWindow().Button3, Qt::LeftButton);
    QCOMPARE(boxes.Texts(), QStringList{"Предприятие не выбрано"});
    ExpectWindowShows(program.MainWindow(), records);
    QCOMPARE(ReadBytes(DataFile()), FileOf(records));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
  }

  // Memory running out in the middle of the load, or of an addition, is an error box; the
  // program goes on with the table and the register agreeing, and the file keeps every record.
  void outOfMemory() {
    std::vector<EnterpriseRecord> records = SampleRegister(300, u"Предприятие", true);
    const Bytes original = FileOf(records);
    WriteBytes(DataFile(), original);
    MessageBoxCatcher boxes;
    FaultyFileSystem fs;
    fs.ThrowOutOfMemoryOn(Call::Read, 2);
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    QCOMPARE(boxes.Texts(), QStringList{"Out of memory."});
    ExpectErrorBox(boxes.Boxes()[0], "Out of memory.");
    records.resize(256);
    ExpectWindowShows(form, records);

    boxes.Clear();
    fs.ThrowOutOfMemoryOn(Call::Write, 1);
    bool failed = false;
    RunGuarded(&form, [&] {
      try {
        form.AddEnterprise(TableRecord(u"Новое"));
      } catch (...) {
        failed = true;
        throw;
      }
    });
    QVERIFY(failed);
    QCOMPARE(boxes.Texts(), QStringList{"Out of memory."});
    // The file is as it was opened: the addition went to append, and failing, left the file and
    // the rows read as they were.
    ExpectWindowShows(form, records);
    QCOMPARE(ReadBytes(DataFile()), original);
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});

    boxes.Clear();
    form.AddEnterprise(TableRecord(u"Новое"));
    records.push_back(TableRecord(u"Новое"));
    ExpectWindowShows(form, records);
    std::vector<EnterpriseRecord> file = SampleRegister(300, u"Предприятие", true);
    file.push_back(TableRecord(u"Новое"));
    QCOMPARE(ReadBytes(DataFile()), FileOf(file));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});
  }

  // The out-of-memory box is shown with the reserve given back, whoever raised it, and the
  // reserve is taken again afterwards.
  void outOfMemoryBoxHasTheReserve() {
    WriteBytes(DataFile(), FileOf(SampleRegister(300, u"Предприятие", true)));
    QVERIFY(KeepMemoryReserve());
    QList<bool> heldAtTheBox;
    SetMessageBoxHook([&](QMessageBox& box) {
      if (box.text() == QStringLiteral("Out of memory.")) heldAtTheBox.append(MemoryReserveHeld());
      return QMessageBox::Ok;
    });
    const auto unhook = qScopeGuard([] {
      SetMessageBoxHook(nullptr);
      ReleaseMemoryReserve();
    });
    FaultyFileSystem fs;
    fs.ThrowOutOfMemoryOn(Call::Read, 2);
    Program program(DataFile(), fs);
    QCOMPARE(heldAtTheBox, QList<bool>{false});
    QVERIFY(MemoryReserveHeld());
    RunGuarded(&program.MainWindow(), [] { throw std::bad_alloc(); });
    QCOMPARE(heldAtTheBox, (QList<bool>{false, false}));
    QVERIFY(MemoryReserveHeld());
  }

  // Too little memory for the table's rows: at start-up the window shows as many enterprises as
  // there is memory for rows for (none at all, or some), and the register is as after a load
  // that stopped there: a deletion is refused, an addition appended to the file. A query says so
  // and shows no result window. The program goes on, and once the memory is there both work.
  void tooLittleMemoryForTheTablesRows_data() {
    QTest::addColumn<int>("shown");
    QTest::newRow("no row") << 0;
    QTest::newRow("two of three rows") << 2;
  }
  void tooLittleMemoryForTheTablesRows() {
    QFETCH(int, shown);
    std::vector<EnterpriseRecord> records = SampleRegister(3, u"Предприятие", true);
    const Bytes original = FileOf(records);
    WriteBytes(DataFile(), original);
    std::size_t asked = 0;
    SetMemoryProbe([&](std::size_t bytes) {
      if (asked == 0) asked = bytes;
      return bytes <= MemoryForTableRows(static_cast<std::size_t>(shown) + 1) && shown > 0;
    });
    const auto unhook = qScopeGuard([] { SetMemoryProbe(nullptr); });
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& form = program.MainWindow();
    QCOMPARE(asked, MemoryForTableRows(4));
    ExpectErrorBox(boxes.Boxes().at(0), QStringLiteral("Out of memory."));
    records.resize(static_cast<std::size_t>(shown));
    ExpectWindowShows(form, records);
    QCOMPARE(ReadBytes(DataFile()), original);

    // The memory is back: a deletion is still refused, an addition goes to the file's end.
    SetMemoryProbe(nullptr);
    boxes.Clear();
    if (shown > 0) {
      QTest::mouseClick(form.Button3, Qt::LeftButton);
      QCOMPARE(boxes.Texts(), QStringList{QString::fromUtf8(kRegisterPartlyLoadedMessage)});
      boxes.Clear();
    }
    form.AddEnterprise(TableRecord(u"Новое"));
    records.push_back(TableRecord(u"Новое"));
    ExpectWindowShows(form, records);
    std::vector<EnterpriseRecord> file = SampleRegister(3, u"Предприятие", true);
    file.push_back(TableRecord(u"Новое"));
    QCOMPARE(ReadBytes(DataFile()), FileOf(file));
    QCOMPARE(m_folder->Entries(), std::vector<std::string>{"in.clt"});

    TForm6& query = *program.Windows().Form6;
    query.Edit1->clear();
    const auto runQuery = [&] {
      return ModalWindowOpenedBy([&] {
        query.show();
        QTest::mouseClick(query.Button1, Qt::LeftButton);
      });
    };
    SetMemoryProbe([](std::size_t) { return false; });
    QCOMPARE(runQuery(), nullptr);
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("Out of memory.")});
    SetMemoryProbe(nullptr);
    QCOMPARE(runQuery(), program.Windows().Form5);
  }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
