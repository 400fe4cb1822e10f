// The table model shared by the main table and the query results.
#include <QAbstractItemModelTester>
#include <QtTest>
#include <vector>

#include "registry/EnterpriseList.h"
#include "support/TestFiles.h"
#include "ui/SummaryTableModel.h"

// Drives the model by hand over a plain vector, then through the register's listener, with Qt's
// model tester attached in both tests so that a badly announced change fails where it happens. The
// model reads its rows through two callables, so each change of the data needs its notification at
// the right moment.
class TestSummaryTableModel : public QObject {
  Q_OBJECT

 private slots:
  void appendsAndRemovesRowsAboveTheEmptyRow() {
    std::vector<SummaryRow> rows;
    // Both lambdas refer to the vector, so it must outlive the model. at() throws for an index
    // past the end, which would expose a request for the empty row.
    SummaryTableModel model([&] { return rows.size(); }, [&](std::size_t i) { return rows.at(i); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.ShowHeaders();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Форма собственности"));

    for (const char16_t* name : {u"a", u"b", u"c"}) {
      // The two calls bracket the change with the same index: for "b" the size is 1 before the
      // push and size - 1 is 1 after it.
      model.RowAboutToBeAdded(rows.size());
      rows.push_back({name, u"o", u"f", u"p", u"i"});
      model.RowAdded(rows.size() - 1);
    }
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(1, 0).data().toString(), QString("b"));
    QCOMPARE(model.index(3, 0).data().toString(), QString());

    model.RowAboutToBeRemoved(1);
    rows.erase(rows.begin() + 1);
    model.RowRemoved(1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1, 0).data().toString(), QString("c"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    rows.clear();
    // Clear comes after the vector is emptied, with no call beforehand, unlike adding and
    // removing.
    model.Clear();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 4).data().toString(), QString());
  }

  // Given the register's listener, the model follows the register by itself: every enterprise
  // that joins or leaves it, its row with it, the empty row last; a register reloaded whole
  // (its file replaced), one reset.
  void followsTheRegisterThroughItsListener() {
    ScratchFolder folder;
    WriteDataFile(folder / "in.clt",
                  {TableRecord(u"Альфа", u"Петров"), TableRecord(u"Бета", u"Сидоров")});
    EnterpriseList list(folder / "in.clt");
    SummaryTableModel model([&] { return list.Count(); },
                            [&](std::size_t i) { return list.Summary(i); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The listener is set before LoadAll, so the loaded rows arrive through it too.
    list.SetListener(model.RegisterListener());
    const auto names = [&] {
      QStringList shown;
      for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row, 0).data().toString());
      return shown;
    };

    list.LoadAll();
    QCOMPARE(names(), (QStringList{"Альфа", "Бета", ""}));
    list.AddEnterprise(TableRecord(u"Гамма", u"Иванов"));
    QCOMPARE(names(), (QStringList{"Альфа", "Бета", "Гамма", ""}));
    QCOMPARE(model.index(2, 1).data().toString(), QString("Иванов"));
    QVERIFY(list.DeleteEnterprise(list.IdentityAt(0)));
    QCOMPARE(names(), (QStringList{"Бета", "Гамма", ""}));
    // Identities are looked up afresh: after the first deletion index 1 is Гамма.
    QVERIFY(list.DeleteEnterprise(list.IdentityAt(1)));
    QCOMPARE(names(), (QStringList{"Бета", ""}));

    // Created this late, the spy counts just the reset caused by Follow.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    WriteDataFile(folder / "other.clt",
                  {TableRecord(u"Дельта"), TableRecord(u"Эпсилон"), TableRecord(u"Жета")});
    std::filesystem::rename(folder / "other.clt", folder / "in.clt");
    QCOMPARE(list.Follow(), EnterpriseList::Followed::Reloaded);
    QCOMPARE(names(), (QStringList{"Дельта", "Эпсилон", "Жета", ""}));
    QCOMPARE(resets.size(), 1);
  }
};

QTEST_MAIN(TestSummaryTableModel)
#include "tst_summarytablemodel.moc"
