// 2,000 seeded random additions and deletions through the windows' own buttons, some of them
// refused or failing to save: after every step the table, the register and the data file agree.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <optional>
#include <random>

#include "domain/SummaryColumns.h"
#include "support/FaultyFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/StringConversion.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// Texts the user might type: Cyrillic, Latin, characters the code page lacks, more than a text
// slot holds, nothing at all.
QString RandomText(std::mt19937& random) {
  static const QStringList pieces = {
      "ООО «Ромашка»", "Завод",  "Иванов И. И.", "Steel & Co", "中文", "€ 100", "ё", "", " ",
      "МЕТАЛЛУРГИЯ",   "частная"};
  QString text;
  const int count = static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i) text += pieces[static_cast<int>(random() % pieces.size())];
  if (random() % 20 == 0) text += QString(300, QChar(u'Ж'));
  return text;
}

// A partner count as typed, with its value; none when it is not an integer.
struct TypedCount {
  QString Text;
  std::optional<std::int32_t> Value;
};

TypedCount RandomCount(std::mt19937& random) {
  const auto n = static_cast<std::int32_t>(random() % 0x10000);
  switch (random() % 8) {
    case 0:
      return {QStringLiteral("abc"), std::nullopt};
    case 1:
      return {QStringLiteral("12 "), std::nullopt};
    case 2:
      return {QStringLiteral("$%1").arg(n, 0, 16), n};
    case 3:
      return {QStringLiteral("  -%1").arg(n), -n};
    default: {
      const auto value = static_cast<std::int32_t>(random());
      return {QString::number(value), value};
    }
  }
}

// One run of seeded random steps: the program on a register of 20 enterprises, on a file system
// that fails when told to, and what the register, the table and the data file must hold.
class StressRun {
 public:
  StressRun() : program(path, fs), form(program.MainWindow()), model(*form.StringGrid1->model()) {}

  std::vector<EnterpriseRecord> Initial() {
    std::vector<EnterpriseRecord> initial;
    for (int i = 0; i < 20; ++i) initial.push_back(SampleRecord(u"Начальное", i));
    WriteBytes(path, FileOf(initial));
    return initial;
  }

  // One step: a row made current, now and then a fault armed, an addition or a deletion; then
  // the boxes it showed and everything it must have left.
  void Step(int step) {
    const QString where = QStringLiteral("step %1").arg(step);
    boxes.Clear();
    const int row = 1 + static_cast<int>(random() % (shown.size() + 1));
    form.SetCurrentRow(row);
    const unsigned fault = random() % 40;
    const QString faultText = ArmAFault(fault);
    QStringList expectedBoxes;
    if (random() % 2 == 0) {
      if (fault == 0) fs.FailOn(FaultyFileSystem::Call::SyncData, oserror::kDeviceFailure);
      // An appended record needs room for itself only.
      if (fault == 1) fs.LimitWrittenBytes(random() % kEnterpriseRecordSize);
      Add(faultText, expectedBoxes, where);
      if (QTest::currentTestFailed()) return;
    } else {
      Delete(row, fault, faultText, expectedBoxes);
    }
    // A fault that no save met must not wait for the next step.
    fs.FailOn(FaultyFileSystem::Call::None, 0);
    fs.LimitWrittenBytes(static_cast<std::size_t>(-1));
    Check(row, expectedBoxes, where);
  }

 private:
  // Now and then the save fails: the flush to disk, or the disk fills part of the way, armed here
  // as a deletion meets it (an addition arms its own). The text of the box that says so.
  QString ArmAFault(unsigned fault) {
    if (fault == 0) {
      // A deletion's new version is flushed whole, an addition's appended record as data.
      fs.FailOn(FaultyFileSystem::Call::Sync, oserror::kDeviceFailure);
      return QStringLiteral("I/O error %1.").arg(oserror::kDeviceFailure);
    }
    if (fault == 1) {
      // Less than even the smaller register a deletion leaves, when it leaves one.
      fs.LimitWrittenBytes(
          shown.size() < 2 ? 0 : random() % ((shown.size() - 1) * kEnterpriseRecordSize));
      return QStringLiteral("Disk full.");
    }
    return {};
  }

  // A deletion writes the records after the deleted one into its journal first, flushed whole;
  // the last one is cut off and flushed as data, writing nothing. The fault armed for it, and the
  // text of the box that says so.
  QString ArmADeletionFault(int row, unsigned fault) {
    const bool last = row == static_cast<int>(shown.size());
    if (fault == 0 || last) {
      fs.LimitWrittenBytes(static_cast<std::size_t>(-1));
      fs.FailOn(last ? FaultyFileSystem::Call::SyncData : FaultyFileSystem::Call::Sync,
                oserror::kDeviceFailure);
      return QStringLiteral("I/O error %1.").arg(oserror::kDeviceFailure);
    }
    fs.LimitWrittenBytes(random() % ((shown.size() - row + 1) * kEnterpriseRecordSize));
    return QStringLiteral("Disk full.");
  }

  // An addition through the dialog, with random texts and a partner count that may be no
  // integer.
  void Add(const QString& faultText, QStringList& expectedBoxes, const QString& where) {
    const QString name = RandomText(random);
    const QString owner = RandomText(random);
    const QString product = RandomText(random);
    const QString ownership = RandomText(random);
    const TypedCount count = RandomCount(random);
    const bool opened = WithModalWindow<TForm2>([&] { form.Button1->click(); },
                                                [&](TForm2& dialog) {
                                                  dialog.Edit9->setText(name);
                                                  dialog.Edit1->setText(owner);
                                                  dialog.Edit5->setText(product);
                                                  dialog.ComboBox1->setEditText(ownership);
                                                  dialog.Edit8->setText(count.Text);
                                                  dialog.Button1->click();
                                                });
    QVERIFY2(opened, qPrintable(where));
    if (!count.Value) {
      expectedBoxes << QStringLiteral("''%1'' is not a valid integer value.").arg(count.Text);
      return;
    }
    EnterpriseRecord record{};
    record.Name = ToShortText(ToU16(name));
    record.OwnerFullName = ToShortText(ToU16(owner));
    record.ProductName = ToShortText(ToU16(product));
    record.Ownership = ToShortText(ToU16(ownership));
    record.Industry = ToShortText(u"НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ");
    record.Competition = ToShortText(u"Низкая");
    record.PartnerCount.Set(*count.Value);
    if (!faultText.isEmpty()) {
      expectedBoxes << faultText;
    } else {
      shown.push_back(record);
      saved = shown;
    }
  }

  // A deletion of the current row, confirmed or not.
  void Delete(int row, unsigned fault, QString faultText, QStringList& expectedBoxes) {
    const bool confirm = random() % 5 != 0;
    const bool selects = row - 1 < static_cast<int>(shown.size());
    if (selects && !faultText.isEmpty()) faultText = ArmADeletionFault(row, fault);
    if (selects) boxes.Answer(confirm ? QMessageBox::Ok : QMessageBox::Cancel);
    form.Button3->click();
    if (!selects) {
      expectedBoxes << QStringLiteral("Предприятие не выбрано");
      return;
    }
    expectedBoxes << QStringLiteral("Удалить предприятие?");
    if (!confirm) return;
    // A deletion whose save fails changes nothing.
    if (!faultText.isEmpty()) {
      expectedBoxes << faultText;
    } else {
      shown.erase(shown.begin() + (row - 1));
      saved = shown;
    }
  }

  // The boxes shown, the current row, the register, the table and the data file.
  void Check(int row, const QStringList& expectedBoxes, const QString& where) {
    QCOMPARE(boxes.Texts(), expectedBoxes);
    QCOMPARE(form.CurrentRow(), row);
    QCOMPARE(form.Enterprises().Count(), shown.size());
    QCOMPARE(model.rowCount(), static_cast<int>(shown.size()) + 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      QVERIFY2(ToRecord(form.Enterprises().At(i)) == shown[i], qPrintable(where));
      const SummaryRow columns = SummaryColumns(shown[i]);
      for (int column = 0; column < 5; ++column) {
        QCOMPARE(model.index(static_cast<int>(i), column).data().toString(),
                 ToQString(columns[static_cast<std::size_t>(column)]));
      }
    }
    QVERIFY2(ReadBytes(path) == FileOf(saved), qPrintable(where));
    QCOMPARE(folder.Entries(), std::vector<std::string>{"in.clt"});
  }

  ScratchFolder folder;
  const std::filesystem::path path = folder / "in.clt";
  std::vector<EnterpriseRecord> shown = Initial();  // what the register and the table must hold
  std::vector<EnterpriseRecord> saved = shown;      // what the data file must hold
  std::mt19937 random{7};
  MessageBoxCatcher boxes;
  FaultyFileSystem fs;
  Program program;
  TForm1& form;
  const QAbstractItemModel& model;
};

}  // namespace

class TestStress : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }

  void randomAdditionsAndDeletionsKeepTableRegisterAndFileInStep() {
    constexpr int kSteps = 2000;
    StressRun run;
    for (int step = 0; step < kSteps && !QTest::currentTestFailed(); ++step) run.Step(step);
  }
};

QTEST_MAIN(TestStress)
#include "tst_stress.moc"
