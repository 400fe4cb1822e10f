// The completing drop-down list: completion, typed case, selection, deletion, and the selected
// item kept with the shown text whatever way the text changed.
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "support/LineEditActions.h"
#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"

namespace {

// The expected indexes in the rows below count from 0 in this order, so reordering either list
// changes what those rows must expect.
const QStringList kForms = {"Частная", "Государственная"};
const QStringList kLevels = {"Низкая", "Средняя", "Высокая"};

}  // namespace

// Qt Test calls the private slots as tests and runs a slot once for each row of its namesake
// ending in _data. The tests build their own box, so no selection or text carries over between
// rows.
class TestCompletingComboBox : public QObject {
  Q_OBJECT

 private slots:
  // In these rows the expected text is what remains typed plus the highlighted tail: "г" and
  // "осударственная" give "государственная". A selected value of -1 means that no item matches.
  void typing_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("backspace");  // one Backspace after typing
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("highlighted");

    const QStringList forms = {"Частная", "Государственная"};
    const QStringList levels = {"Низкая", "Средняя", "Высокая"};
    // Matching ignores case, but the typed letters stay as typed and only the tail comes from the
    // item.
    QTest::newRow("lower case keeps its case")
        << forms << "г" << false << "государственная" << 1 << "осударственная";
    QTest::newRow("mixed case") << forms << "чА" << false << "чАстная" << 0 << "стная";
    // List order decides, not the closest match: "a" equals item 2 but completes to item 0.
    QTest::newRow("first in list order")
        << QStringList{"Ab", "Ac", "A"} << "a" << false << "ab" << 0 << "b";
    QTest::newRow("no item begins with it") << forms << "Чх" << false << "Чх" << -1 << "";
    QTest::newRow("a whole item") << levels << "Средняя" << false << "Средняя" << 1 << "";
    // Typing "в" gives "высокая" with the tail highlighted. Backspace removes just that tail, and
    // the "в" left over must not be completed again, or the user could never get rid of a
    // completion.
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
    // Adding items to an empty QComboBox makes the first one current, so the selection and then
    // the text are cleared before typing starts.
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

  // The selection goes from 0 to 1 on "с", then to -1 on "х". The spy is created after item 0 is
  // selected, so it counts these two changes alone.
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

  // The box must not switch to the item's own spelling, "Государственная", when focus moves to the
  // other field, though item 1 stays selected.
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

  // The steps run in order through EditByUser, and userChanges is the total over all of them, so a
  // step that leaves the text alone adds nothing.
  void everyEditPathKeepsTheSelectedItemWithTheText_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("start");  // the item selected at first, or -1 for an empty field
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("userChanges");  // how often ChangedByUser was emitted

    QTest::newRow("context menu Delete of the whole text")
        << kForms << 0 << QStringList{"select all", "menu:Delete"} << "" << -1 << 1;
    // Undo counts as a user change of its own, and it selects item 0 again because the whole text
    // is back.
    QTest::newRow("undo brings the item back")
        << kForms << 0 << QStringList{"select all", "menu:Delete", "menu:Undo"} << "Частная" << 0
        << 2;
    QTest::newRow("redo deletes it again")
        << kForms << 0 << QStringList{"select all", "menu:Delete", "menu:Undo", "menu:Redo"} << ""
        << -1 << 3;
    QTest::newRow("cut by shortcut")
        << kForms << 1 << QStringList{"select all", "Ctrl+X"} << "" << -1 << 1;
    QTest::newRow("Backspace at the end of an item")
        << kForms << 0 << QStringList{"End", "Backspace"} << "Частна" << -1 << 1;
    // Backspace turns "Ab" into "A", which is item 1, yet the selection must be -1. Compare the
    // undo row, where a restored item text does select its item.
    QTest::newRow("deleting down to another item's text selects nothing")
        << QStringList{"Ab", "A"} << 0 << QStringList{"End", "Backspace"} << "A" << -1 << 1;
    QTest::newRow("paste an item in another case")
        << kForms << -1 << QStringList{"clip:государственная", "menu:Paste"} << "государственная"
        << 1 << 1;
    // Completion belongs to typing: a pasted "Г" stays one letter, while the whole item pasted in
    // the row above is matched regardless of case.
    QTest::newRow("a pasted beginning is not completed")
        << kForms << -1 << QStringList{"clip:Г", "Ctrl+V"} << "Г" << -1 << 1;
    QTest::newRow("paste over the item a text no item equals")
        << kForms << 0 << QStringList{"select all", "clip:Частн", "menu:Paste"} << "Частн" << -1
        << 1;
    QTest::newRow("drop an item's text")
        << kForms << -1 << QStringList{"drop:0:Частная"} << "Частная" << 0 << 1;
    // The number is the drop position: after four characters of "Частная" the "x" lands between
    // "Част" and "ная".
    QTest::newRow("drop into the middle of an item")
        << kForms << 0 << QStringList{"drop:4:x"} << "Частxная" << -1 << 1;
    // Text set by the program moves the selection too, but is not reported as a user change.
    QTest::newRow("the program sets an item's text")
        << kForms << 0 << QStringList{"set:ГОСУДАРСТВЕННАЯ"} << "ГОСУДАРСТВЕННАЯ" << 1 << 0;
    QTest::newRow("the program sets another text")
        << kForms << 0 << QStringList{"set:Ч"} << "Ч" << -1 << 0;
    QTest::newRow("Return keeps the typed case")
        << kForms << -1 << QStringList{"type:г", "Return"} << "государственная" << 1 << 1;
    // Typing "с" selects item 1, so Down must reach item 2. Starting from the original item 0
    // would give "Средняя" instead.
    QTest::newRow("Down moves on from the completed item")
        << kLevels << 0 << QStringList{"select all", "type:с", "Down"} << "Высокая" << 2 << 2;
    QTest::newRow("Up moves back from the completed item")
        << kLevels << 0 << QStringList{"select all", "type:в", "Up"} << "Средняя" << 1 << 2;
    // "х" matches nothing and drops the selection, so Down goes to item 0 rather than on from the
    // earlier item 1.
    QTest::newRow("Down with nothing selected goes to the first item")
        << kLevels << 1 << QStringList{"select all", "type:х", "Down"} << "Низкая" << 0 << 2;
  }
  void everyEditPathKeepsTheSelectedItemWithTheText() {
    QFETCH(QStringList, items);
    QFETCH(int, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(int, userChanges);

    CompletingComboBox box;
    box.SetItems(items);
    // The text is emptied before the selection is set: doing it afterwards would wipe the start
    // item's text, and selecting -1 does not clear text when nothing is selected.
    box.setEditText(QString());
    box.SetSelectedIndex(start);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    // Created after the setup, so that only the steps are counted.
    QSignalSpy changes(&box, &CompletingComboBox::ChangedByUser);
    for (const QString& step : steps) {
      EditByUser(box, step);
      // A failed check inside a helper returns from the helper alone, so the loop has to stop here
      // itself.
      if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(box.currentText(), text);
    QCOMPARE(box.SelectedIndex(), selected);
    // Qt's own current item is the selected one, so the arrow keys and the pop-up start there.
    if (selected >= 0) QCOMPARE(box.currentIndex(), selected);
    QCOMPARE(changes.size(), userChanges);
  }

  // Selecting -1 empties the field only if an item was selected: "B" disappears, but "typed",
  // which belongs to no item, survives.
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
    // SetItems replaces the old items, leaving a count of 1 rather than 3, and does not select the
    // new first item.
    box.SetItems({"C"});
    QCOMPARE(box.SelectedIndex(), -1);
    QCOMPARE(box.count(), 1);
  }
};

// Supplies main() with a QApplication, which widgets need before they can be created.
QTEST_MAIN(TestCompletingComboBox)
#include "tst_completingcombobox.moc"
