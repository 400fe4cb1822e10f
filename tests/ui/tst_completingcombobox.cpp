// The completing drop-down list: completion, typed case, selection, deletion.
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"

class TestCompletingComboBox : public QObject {
  Q_OBJECT

 private slots:
  void typing_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("backspace");  // one Backspace after typing
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("highlighted");

    const QStringList forms = {"Частная", "Государственная"};
    const QStringList levels = {"Низкая", "Средняя", "Высокая"};
    QTest::newRow("lower case keeps its case") << forms << "г" << false << "государственная" << 1 << "осударственная";
    QTest::newRow("mixed case") << forms << "чА" << false << "чАстная" << 0 << "стная";
    QTest::newRow("first in list order") << QStringList{"Ab", "Ac", "A"} << "a" << false << "ab" << 0 << "b";
    QTest::newRow("no item begins with it") << forms << "Чх" << false << "Чх" << -1 << "";
    QTest::newRow("a whole item") << levels << "Средняя" << false << "Средняя" << 1 << "";
    QTest::newRow("backspace takes the highlight") << levels << "в" << true << "в" << -1 << "";
    QTest::newRow("latin") << QStringList{"Alpha", "Beta"} << "BE" << false << "BEta" << 1 << "ta";
  }
  void typing() {
    QFETCH(QStringList, items);
    QFETCH(QString, typed);
    QFETCH(bool, backspace);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(QString, highlighted);

    CompletingComboBox box;
    box.addItems(items);
    box.SetSelectedIndex(-1);
    box.setEditText(QString());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    TypeText(&box, typed);
    if (backspace) QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.currentText(), text);
    QCOMPARE(box.SelectedIndex(), selected);
    QCOMPARE(box.lineEdit()->selectedText(), highlighted);
  }

  void nextCharacterReplacesTheHighlightAndSignalsEachChange() {
    CompletingComboBox box;
    box.addItems({"Низкая", "Средняя", "Высокая"});
    box.SetSelectedIndex(0);
    QSignalSpy spy(&box, &CompletingComboBox::SelectedIndexChanged);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.lineEdit()->selectAll();
    TypeText(&box, "с");  // completes to Средняя
    QCOMPARE(box.currentText(), QString("средняя"));
    TypeText(&box, "х");  // replaces the highlight; nothing begins with "сх"
    QCOMPARE(box.currentText(), QString("сх"));
    QCOMPARE(box.SelectedIndex(), -1);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toInt(), 1);
    QCOMPARE(spy[1][0].toInt(), -1);
  }

  void focusLeavingKeepsTheTypedCase() {
    QWidget window;
    auto* box = new CompletingComboBox(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    box->addItems({"Частная", "Государственная"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    box->lineEdit()->selectAll();
    TypeText(box, "г");
    other->setFocus();
    QCOMPARE(box->currentText(), QString("государственная"));
    QCOMPARE(box->SelectedIndex(), 1);
  }

  void clearingASelectionClearsItsText() {
    CompletingComboBox box;
    box.addItems({"A", "B"});
    box.SetSelectedIndex(1);
    QCOMPARE(box.currentText(), QString("B"));
    box.SetSelectedIndex(-1);
    QCOMPARE(box.currentText(), QString());
    box.setEditText("typed");
    box.SetSelectedIndex(-1);
    QCOMPARE(box.currentText(), QString("typed"));
    box.SetItems({"C"});
    QCOMPARE(box.SelectedIndex(), -1);
    QCOMPARE(box.count(), 1);
  }
};

QTEST_MAIN(TestCompletingComboBox)
#include "tst_completingcombobox.moc"
