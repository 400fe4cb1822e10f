// The table model shared by the main table and the query results.
#include <QAbstractItemModelTester>
#include <QtTest>
#include <vector>

#include "ui/SummaryTableModel.h"

class TestSummaryTableModel : public QObject {
  Q_OBJECT

 private slots:
  void appendsAndRemovesRowsAboveTheEmptyRow() {
    std::vector<SummaryRow> rows;
    SummaryTableModel model([&] { return rows.size(); }, [&](std::size_t i) { return rows.at(i); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.ShowHeaders();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Форма собственности"));

    for (const char16_t* name : {u"a", u"b", u"c"}) {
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
    model.Clear();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 4).data().toString(), QString());
  }
};

QTEST_MAIN(TestSummaryTableModel)
#include "tst_summarytablemodel.moc"
