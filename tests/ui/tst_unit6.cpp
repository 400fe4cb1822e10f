// The query dialog and the result window: the kind selector's effect on the fields, running a
// query, the results and what the dialog keeps between queries.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <functional>

#include "support/LineEditActions.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

namespace {

// Drives the query dialog, Form6, and the result window, Form5, inside a Program built on a
// four-record data file. init writes that file and sets up the message box catcher before each
// test, and cleanup fails the test if a box appeared. Queries go through RunQuery: the main
// window's Button4 opens the dialog modally, a callback sets kind and text as a user would,
// Button1 opens the results, and the table is copied while still on screen. Tests of the fields
// alone show the dialog directly. The lists below fix the expected columns and entries in their
// exact order.
const QStringList kHeaders = {"Название", "Владелец", "Форма собственности", "Продукция",
                              "Отрасль"};
// The result table ends with one such row, so a query without matches still has one row and n
// matches give n + 1.
const QStringList kEmptyRow = {"", "", "", "", ""};
// The position in this list is the kind number used all through the tests: 4 and 5 fill the value
// list, and 7 is the empty entry.
const QStringList kKinds = {"Название предприятия", "Владелец", "ИНН владельца", "ОГРНИП",
                            "Форма собственности",  "Отрасль",  "Продукция",     ""};
const QStringList kForms = {"Частная", "Государственная"};
// The order isn't alphabetical, and the first two entries share the beginning ГОРН, so typing "г"
// settles on entry 0.
const QStringList kIndustries = {"ГОРНАЯ ПРОМЫШЛЕННОСТЬ",
                                 "ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
                                 "МАШИНОСТРОЕНИЕ",
                                 "МЕТАЛЛУРГИЯ",
                                 "НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
                                 "ЛЕГКАЯ ПРОМЫШЛЕННОСТЬ",
                                 "ДЕРЕВООБРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ",
                                 "ПРИБОРОСТРОЕНИЕ",
                                 "ТЕПЛОЭНЕРГЕТИКА",
                                 "ТЯЖЕЛАЯ ПРОМЫШЛЕННОСТЬ"};

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items.append(box.itemText(i));
  return items;
}

// Replaces the whole text of a field by typing, as a user who selected it all would.
void Retype(QWidget* field, const QString& text) {
  // A combo box's text is selected in its inner line edit, which exists only while the box is
  // editable.
  if (auto* box = qobject_cast<QComboBox*>(field)) {
    box->lineEdit()->selectAll();
  } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->selectAll();
  }
  TypeText(field, text);
}

// Sets the kind as a user would: "#n" picks entry n from the drop-down list, any other text is
// typed into the selector.
void ChooseKind(TForm6& dialog, const QString& kind) {
  if (kind.startsWith('#')) {
    const int index = kind.mid(1).toInt();
    // setCurrentIndex doesn't emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand to stand for the pick.
    dialog.ComboBox1->setCurrentIndex(index);
    emit dialog.ComboBox1->activated(index);
  } else if (!kind.isEmpty()) {
    Retype(dialog.ComboBox1, kind);
  }
}

// What a query run showed: the state of the windows while the results were on screen.
struct QueryRun {
  // The flags start at the values the tests reject, so a run in which a callback was never called
  // can't pass.
  bool DialogWasModal = false;
  bool ResultsWereModal = false;
  QStringList Header;
  QList<QStringList> Rows;
  bool DialogOpenAfter = true;
};

// Reads the model, not the view, so rows and columns scrolled out of sight are included, as is the
// closing empty row.
QList<QStringList> TableRows(const QTableView& table) {
  QList<QStringList> rows;
  const QAbstractItemModel& model = *table.model();
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) {
      texts.append(model.index(row, column).data().toString());
    }
    rows.append(texts);
  }
  return rows;
}

QStringList HeaderTexts(const QTableView& table) {
  QStringList texts;
  for (int column = 0; column < table.model()->columnCount(); ++column) {
    texts.append(table.model()->headerData(column, Qt::Horizontal).toString());
  }
  return texts;
}

// Opens the query dialog from the main window, lets `fill` set it up, presses "Запрос", records
// the result window and closes it. Whatever goes wrong, every modal window is closed again.
QueryRun RunQuery(const Program& program, const std::function<void(TForm6&)>& fill) {
  QueryRun run;
  TForm6& dialog = *program.Windows().Form6;
  TForm5& results = *program.Windows().Form5;
  // The calls are nested as the windows are: the outer callback runs while the dialog is open, the
  // inner one while the results are open above it. Comparing the returned pointer with the
  // expected window turns both "nothing opened" and "another window opened" into false.
  run.DialogWasModal =
      ModalWindowOpenedBy([&] { program.MainWindow().Button4->click(); },
                          [&](QWidget&) {
                            fill(dialog);
                            run.ResultsWereModal =
                                ModalWindowOpenedBy(
                                    [&] { QTest::mouseClick(dialog.Button1, Qt::LeftButton); },
                                    [&](QWidget&) {
                                      run.Header = HeaderTexts(*results.StringGrid1);
                                      run.Rows = TableRows(*results.StringGrid1);
                                    }) == &results;
                            // Asked after the results have closed but before the outer helper
                            // closes the dialog, so false means that running the query closed it.
                            run.DialogOpenAfter = dialog.isVisible();
                          }) == &dialog;
  return run;
}

// The controls that Tab visits, in order, starting from the first one; a combo box's own text field
// goes with it.
QList<QWidget*> TabOrder(QWidget& window) {
  QList<QWidget*> order;
  // The focus chain is a ring through the window and its descendants, so the walk starts after the
  // window and stops on coming back to it.
  for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
    // focusPolicy doesn't depend on whether a widget is enabled, so the value selector counts even
    // while it is disabled.
    if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QComboBox*>(w->parentWidget())) {
      order.append(w);
    }
  }
  return order;
}

QStringList Names(const QList<QStringList>& rows) {
  QStringList names;
  for (const auto& row : rows) names.append(row[0]);
  return names;
}

}  // namespace

class TestUnit6 : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  std::unique_ptr<MessageBoxCatcher> m_boxes;

  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }

  // Four enterprises; the comments say what each is there to catch.
  void WriteRegister() {
    // The arguments follow the result columns: name, owner, form, product, industry. The order of
    // the records matters too, as the expected results are listed in it.
    WriteDataFile(DataFile(),
                  {TableRecord(u"Нефтебаза №1", u"Иванов И. И.", u"Частная", u"Бензин",
                               u"НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ"),
                   // a name in lower case; an industry that begins like another
                   TableRecord(u"нефтебаза", u"Петрова А. С.", u"Государственная", u"Мазут",
                               u"ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ"),
                   // a form typed freely that contains an entry of the list
                   TableRecord(u"Рудник", u"Ким Е. В.", u"Частная собственность", u"Руда",
                               u"ГОРНАЯ ПРОМЫШЛЕННОСТЬ"),
                   // a form stored in lower case
                   TableRecord(u"Завод", u"Соколов Д. А.", u"частная", u"Трубы", u"МЕТАЛЛУРГИЯ")});
  }

 private slots:
  void init() {
    m_dir = std::make_unique<ScratchFolder>();
    m_boxes = std::make_unique<MessageBoxCatcher>();
    // Comes after m_dir is set, as the path is built from it; the tests create their Program only
    // afterwards, so that it finds the file.
    WriteRegister();
  }
  void cleanup() {
    // Runs after each test and data row. The texts of unexpected boxes become the failure message.
    QVERIFY2(m_boxes->Texts().isEmpty(), qPrintable(m_boxes->Texts().join(" | ")));
    m_boxes.reset();
  }

  void dialogLayoutAndFirstState() {
    Program program(DataFile());
    TForm6& dialog = *program.Windows().Form6;
    QCOMPARE(dialog.windowTitle(), QString("Запрос"));
    QCOMPARE(dialog.pos(), QPoint(286, 141));
    QCOMPARE(dialog.size(), QSize(255, 180));
    QCOMPARE(dialog.findChild<CompletingComboBox*>("ComboBox1"), dialog.ComboBox1);
    QCOMPARE(dialog.findChild<CompletingComboBox*>("ComboBox2"), dialog.ComboBox2);
    QCOMPARE(dialog.findChild<QLineEdit*>("Edit1"), dialog.Edit1);
    QCOMPARE(dialog.findChild<QPushButton*>("Button1"), dialog.Button1);
    QCOMPARE(dialog.Label1->text(), QString("Тип запроса"));
    QCOMPARE(dialog.Label1->pos(), QPoint(8, 16));
    QCOMPARE(dialog.Label2->text(), QString("Текст запроса"));
    QCOMPARE(dialog.Label2->pos(), QPoint(8, 64));
    QCOMPARE(dialog.ComboBox1->geometry(), QRect(8, 32, 241, 21));
    QCOMPARE(dialog.ComboBox2->geometry(), QRect(8, 80, 241, 21));
    QCOMPARE(dialog.Edit1->geometry(), QRect(8, 112, 241, 21));
    QCOMPARE(dialog.Button1->geometry(), QRect(44, 144, 165, 25));
    QCOMPARE(dialog.Button1->text(), QString("Запрос"));

    QCOMPARE(Items(*dialog.ComboBox1), kKinds);
    QCOMPARE(dialog.ComboBox1->SelectedIndex(), 0);
    QCOMPARE(dialog.ComboBox1->currentText(), QString("Название предприятия"));
    // Kind 0 takes free text, so the value selector starts disabled. It is nevertheless already
    // filled with the industries, with nothing selected (-1).
    QVERIFY(!dialog.ComboBox2->isEnabled());
    QCOMPARE(Items(*dialog.ComboBox2), kIndustries);
    QCOMPARE(dialog.ComboBox2->SelectedIndex(), -1);
    QCOMPARE(dialog.ComboBox2->currentText(), QString());
    QVERIFY(dialog.Edit1->isEnabled());
    QCOMPARE(dialog.Edit1->text(), QString());

    // Tab goes to the free text field before the value selector, though the selector stands higher
    // in the window (y 80 against 112).
    QCOMPARE(TabOrder(dialog),
             (QList<QWidget*>{dialog.ComboBox1, dialog.Edit1, dialog.ComboBox2, dialog.Button1}));
  }

  void resultWindowLayout() {
    Program program(DataFile());
    TForm5& results = *program.Windows().Form5;
    QCOMPARE(results.windowTitle(), QString("Запрос"));
    QCOMPARE(results.pos(), QPoint(87, 120));
    QCOMPARE(results.size(), QSize(844, 337));
    QCOMPARE(results.findChild<QTableView*>("StringGrid1"), results.StringGrid1);
    results.show();
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    QCOMPARE(results.StringGrid1->geometry(), QRect(0, 0, 844, 337));
    QCOMPARE(results.StringGrid1->horizontalHeader()->defaultSectionSize(), 167);
    QCOMPARE(results.StringGrid1->verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(results.StringGrid1->horizontalHeader()->height(), 24);
    // Asking for section 0 needs a row to exist; the empty row is there even before the first
    // query.
    QCOMPARE(results.StringGrid1->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(results.StringGrid1->verticalHeader()->isHidden());
    QCOMPARE(results.StringGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(results.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(results.StringGrid1->model()->columnCount(), 5);
    QCOMPARE(results.StringGrid1->model()->rowCount(), 1);
    results.close();
  }

  void kindSelectorSetsUpTheFields_data() {
    QTest::addColumn<QStringList>("kinds");  // each typed into the selector, "#n" picks entry n
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("valueEnabled");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<bool>("freeEnabled");

    // Ф is enough to complete the kind to Форма собственности, entry 4. The value list changes to
    // the forms with the first one selected, and free text is shut off.
    QTest::newRow("form of ownership")
        << QStringList{"Ф"} << 4 << true << kForms << 0 << "Частная" << false;
    // Two letters are needed: О alone completes to ОГРНИП, entry 3, which comes before Отрасль.
    QTest::newRow("industry") << QStringList{"От"} << 5 << true << kIndustries << 0
                              << "ГОРНАЯ ПРОМЫШЛЕННОСТЬ" << false;
    QTest::newRow("picked from the list")
        << QStringList{"#4"} << 4 << true << kForms << 0 << "Частная" << false;
    // Going back to free text disables the value selector and clears its selection but leaves the
    // forms in its list.
    QTest::newRow("owner after the form")
        << QStringList{"Ф", "В"} << 1 << false << kForms << -1 << "" << true;
    QTest::newRow("industry after the form") << QStringList{"Ф", "#5"} << 5 << true << kIndustries
                                             << 0 << "ГОРНАЯ ПРОМЫШЛЕННОСТЬ" << false;
    // No value list kind came before, so the list still holds the industries it started with.
    QTest::newRow("a free text kind after another")
        << QStringList{"В"} << 1 << false << kIndustries << -1 << "" << true;
    // Entry 7 is selected, yet the fields stay as kind 4 left them; the next row shows the same
    // for a text that selects nothing (-1).
    QTest::newRow("the empty entry changes nothing")
        << QStringList{"Ф", "#7"} << 7 << true << kForms << 0 << "Частная" << false;
    QTest::newRow("a text no kind begins with changes nothing")
        << QStringList{"Ф", "Я"} << -1 << true << kForms << 0 << "Частная" << false;
  }
  void kindSelectorSetsUpTheFields() {
    QFETCH(QStringList, kinds);
    QFETCH(int, kind);
    QFETCH(bool, valueEnabled);
    QFETCH(QStringList, values);
    QFETCH(int, value);
    QFETCH(QString, valueText);
    QFETCH(bool, freeEnabled);

    Program program(DataFile());
    TForm6& dialog = *program.Windows().Form6;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The field has text before the first kind is chosen, so finding it empty at the end shows
    // that it was cleared.
    Retype(dialog.Edit1, "Завод");
    for (const QString& step : kinds) {
      // A free text typed under one kind never carries over to another.
      if (dialog.Edit1->isEnabled()) Retype(dialog.Edit1, "Завод");
      ChooseKind(dialog, step);
    }
    QCOMPARE(dialog.ComboBox1->SelectedIndex(), kind);
    QCOMPARE(dialog.ComboBox2->isEnabled(), valueEnabled);
    QCOMPARE(Items(*dialog.ComboBox2), values);
    QCOMPARE(dialog.ComboBox2->SelectedIndex(), value);
    QCOMPARE(dialog.ComboBox2->currentText(), valueText);
    QCOMPARE(dialog.Edit1->isEnabled(), freeEnabled);
    // Every kind that changes the fields empties the free text; the others leave it empty from
    // the value list kind before them.
    QCOMPARE(dialog.Edit1->text(), QString());
    dialog.close();
  }

  void queryListsTheMatchesInRegisterOrder_data() {
    QTest::addColumn<QString>("kind");  // typed into the selector, "#n" picks entry n, "" keeps it
    QTest::addColumn<QString>("text");  // typed into the field the kind uses, "" types nothing
    QTest::addColumn<QStringList>("names");

    // Нефтебаза №1 contains Нефте; нефтебаза, in lower case, does not.
    QTest::newRow("name, letter case counts") << ""
                                              << "Нефте" << QStringList{"Нефтебаза №1"};
    // Three of the four owners have ов inside the surname, none of them at its start, so the
    // search isn't tied to the beginning of the text.
    QTest::newRow("owner, two letters anywhere")
        << "В"
        << "ов" << QStringList{"Нефтебаза №1", "нефтебаза", "Завод"};
    QTest::newRow("no match") << ""
                              << "Фабрика" << QStringList{};
    // Руда matches, while Трубы holds only a lower case ру and so doesn't.
    QTest::newRow("product") << "П"
                             << "Ру" << QStringList{"Рудник"};
    // Частная is selected along with the kind. It also matches Частная собственность, since
    // containing the text is enough, but not the lower case частная of Завод.
    QTest::newRow("form as first selected") << "Ф"
                                            << "" << QStringList{"Нефтебаза №1", "Рудник"};
    // г selects Государственная regardless of case, and the entry's own spelling is searched; the
    // typed lower case text would not match the record.
    QTest::newRow("form typed in lower case searches the entry") << "Ф"
                                                                 << "г" << QStringList{"нефтебаза"};
    // г completes to ГОРНАЯ ПРОМЫШЛЕННОСТЬ, which ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ doesn't contain,
    // so нефтебаза is left out.
    QTest::newRow("industry is not found inside a longer one") << "От"
                                                               << "г" << QStringList{"Рудник"};
    // No form begins with Чх, so nothing is selected, and that must list nothing rather than the
    // whole register.
    QTest::newRow("value typed so that no entry is selected") << "Ф"
                                                              << "Чх" << QStringList{};
    // Нефте would match under kind 0, and the free text field is still enabled from it; the empty
    // result therefore comes from the kind alone.
    QTest::newRow("the empty entry") << "#7"
                                     << "Нефте" << QStringList{};
    QTest::newRow("no kind selected") << "Я"
                                      << "Нефте" << QStringList{};
  }
  void queryListsTheMatchesInRegisterOrder() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    Program program(DataFile());
    QueryRun run = RunQuery(program, [&](TForm6& dialog) {
      ChooseKind(dialog, kind);
      if (text.isEmpty()) return;
      // The enabled state tells which field the current kind uses. The cast gives both branches of
      // the conditional one type.
      Retype(dialog.Edit1->isEnabled() ? static_cast<QWidget*>(dialog.Edit1) : dialog.ComboBox2,
             text);
    });
    QVERIFY(run.DialogWasModal);
    QVERIFY(run.ResultsWereModal);
    QVERIFY(!run.DialogOpenAfter);
    QCOMPARE(run.Header, kHeaders);
    // Must come before last() and removeLast(), which need a row to be there.
    QCOMPARE(run.Rows.size(), names.size() + 1);
    QCOMPARE(run.Rows.last(), kEmptyRow);
    run.Rows.removeLast();
    QCOMPARE(Names(run.Rows), names);
  }

  // However the user changes a selector's text, the query searches what the selectors show.
  void editingTheSelectorsByAnyMeansQueriesWhatTheyShow_data() {
    QTest::addColumn<QString>("kind");            // typed into the kind selector first
    QTest::addColumn<QStringList>("kindSteps");   // then these steps on the kind selector
    QTest::addColumn<QStringList>("valueSteps");  // then these on the value selector
    QTest::addColumn<QString>("freeText");        // then typed into the free text field, if any
    QTest::addColumn<int>("selectedKind");
    QTest::addColumn<int>("selectedValue");
    QTest::addColumn<QStringList>("names");

    const QStringList privateOnes = {"Нефтебаза №1", "Рудник"};
    // Deleting the text drops the selection to -1, and nothing is listed: an empty value doesn't
    // match every record.
    QTest::newRow("value emptied through the context menu lists nothing")
        << "Ф" << QStringList{} << QStringList{"select all", "menu:Delete"} << "" << 4 << -1
        << QStringList{};
    // Undo brings back Частная, and the selection must return to entry 0 with it.
    QTest::newRow("undo of that Delete")
        << "Ф" << QStringList{} << QStringList{"select all", "menu:Delete", "menu:Undo"} << "" << 4
        << 0 << privateOnes;
    QTest::newRow("value cut with the keyboard")
        << "Ф" << QStringList{} << QStringList{"select all", "Ctrl+X"} << "" << 4 << -1
        << QStringList{};
    QTest::newRow("value pasted over the first")
        << "Ф" << QStringList{} << QStringList{"select all", "clip:Государственная", "menu:Paste"}
        << "" << 4 << 1 << QStringList{"нефтебаза"};
    QTest::newRow("value dropped into the emptied field")
        << "Ф" << QStringList{}
        << QStringList{"select all", "menu:Delete", "drop:0:государственная"} << "" << 4 << 1
        << QStringList{"нефтебаза"};
    // A letter inside Частная makes a text with which no entry begins, so the selection goes
    // although a text is shown.
    QTest::newRow("value dropped into the middle of another")
        << "Ф" << QStringList{} << QStringList{"drop:3:ы"} << "" << 4 << -1 << QStringList{};
    QTest::newRow("kind pasted over another runs as shown")
        << "Ф" << QStringList{"select all", "clip:Владелец", "menu:Paste"} << QStringList{} << "ов"
        << 1 << -1 << QStringList{"Нефтебаза №1", "нефтебаза", "Завод"};
    // The free text field stays enabled with ов in it, but with no kind selected there is nothing
    // to search.
    QTest::newRow("kind emptied through the context menu lists nothing")
        << "В" << QStringList{"select all", "menu:Delete"} << QStringList{} << "ов" << -1 << -1
        << QStringList{};
    // о completes to ОГРНИП, entry 3; Down moves to entry 4, which fills the value list and
    // selects its first form.
    QTest::newRow("Down after a completed kind takes the next kind")
        << "о" << QStringList{"Down"} << QStringList{} << "" << 4 << 0 << privateOnes;
  }
  void editingTheSelectorsByAnyMeansQueriesWhatTheyShow() {
    QFETCH(QString, kind);
    QFETCH(QStringList, kindSteps);
    QFETCH(QStringList, valueSteps);
    QFETCH(QString, freeText);
    QFETCH(int, selectedKind);
    QFETCH(int, selectedValue);
    QFETCH(QStringList, names);

    Program program(DataFile());
    // No case expects -2, since -1 is what stands for no selection, so it shows up if the callback
    // didn't run.
    int kindSeen = -2;
    int valueSeen = -2;
    QueryRun run = RunQuery(program, [&](TForm6& dialog) {
      Retype(dialog.ComboBox1, kind);
      for (const QString& step : kindSteps) EditByUser(*dialog.ComboBox1, step);
      for (const QString& step : valueSteps) EditByUser(*dialog.ComboBox2, step);
      if (!freeText.isEmpty()) Retype(dialog.Edit1, freeText);
      kindSeen = dialog.ComboBox1->SelectedIndex();
      valueSeen = dialog.ComboBox2->SelectedIndex();
    });
    QCOMPARE(kindSeen, selectedKind);
    QCOMPARE(valueSeen, selectedValue);
    QVERIFY(!run.Rows.isEmpty());
    run.Rows.removeLast();
    QCOMPARE(Names(run.Rows), names);
  }

  // The kind selector applies its kind again on every change the user makes to it, even one that
  // ends at the kind already chosen.
  void retypingTheChosenKindAppliesItAgain() {
    Program program(DataFile());
    TForm6& dialog = *program.Windows().Form6;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ChooseKind(dialog, "В");
    Retype(dialog.Edit1, "ов");
    // Вл completes to the owner kind that is already chosen. The index ends where it was, but the
    // free text is cleared all the same.
    Retype(dialog.ComboBox1, "Вл");
    QCOMPARE(dialog.ComboBox1->SelectedIndex(), 1);
    QCOMPARE(dialog.Edit1->text(), QString());

    ChooseKind(dialog, "Ф");
    Retype(dialog.ComboBox2, "г");
    QCOMPARE(dialog.ComboBox2->SelectedIndex(), 1);
    // The value goes back from entry 1 to the first form for the same reason.
    Retype(dialog.ComboBox1, "Ф");
    QCOMPARE(dialog.ComboBox1->SelectedIndex(), 4);
    QCOMPARE(dialog.ComboBox2->SelectedIndex(), 0);
    QCOMPARE(dialog.ComboBox2->currentText(), QString("Частная"));
    dialog.close();
  }

  void aSecondQueryShowsNothingOfTheFirst() {
    Program program(DataFile());
    const QueryRun first = RunQuery(program, [](TForm6& dialog) {
      ChooseKind(dialog, "В");
      Retype(dialog.Edit1, "ов");
    });
    QCOMPARE(first.Rows.size(), 4);
    const QueryRun second = RunQuery(program, [](TForm6& dialog) {
      ChooseKind(dialog, "Н");
      Retype(dialog.Edit1, "Руд");
    });
    QCOMPARE(second.Header, kHeaders);
    // The second result is shorter than the first, so rows left over would show in this
    // whole-table comparison.
    QCOMPARE(second.Rows, (QList<QStringList>{{"Рудник", "Ким Е. В.", "Частная собственность",
                                               "Руда", "ГОРНАЯ ПРОМЫШЛЕННОСТЬ"},
                                              kEmptyRow}));
    // No kind is chosen here: the dialog still has the name kind from the query before. No name
    // contains Я.
    const QueryRun none = RunQuery(program, [](TForm6& dialog) { Retype(dialog.Edit1, "Я"); });
    QCOMPARE(none.Rows, QList<QStringList>{kEmptyRow});
    QCOMPARE(none.Header, kHeaders);
  }

  // The matches reach the table in one change, whatever their number: the last results go in one
  // reset, the new ones come in another; no row is inserted one by one, and the current row ends
  // on the first match.
  void resultsArriveInOneChangeOfTheTable() {
    Program program(DataFile());
    TForm5& results = *program.Windows().Form5;
    QAbstractItemModel& model = *results.StringGrid1->model();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(results.StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged);
    const QueryRun run = RunQuery(program, [](TForm6& d) {
      ChooseKind(d, "В");
      Retype(d.Edit1, "ов");
    });
    QCOMPARE(Names(run.Rows.mid(0, 3)), (QStringList{"Нефтебаза №1", "нефтебаза", "Завод"}));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 2);
    QVERIFY(current.count() <= 2);
    QCOMPARE(results.StringGrid1->currentIndex().row(), 0);

    // A reset leaves none of the matches.
    results.ResetResults();
    QCOMPARE(TableRows(*results.StringGrid1), QList<QStringList>{kEmptyRow});
  }

  void reopeningShowsTheLastQueryAndResults() {
    Program program(DataFile());
    TForm6& dialog = *program.Windows().Form6;
    RunQuery(program, [](TForm6& d) {
      ChooseKind(d, "В");
      Retype(d.Edit1, "ов");
    });
    RunQuery(program, [](TForm6& d) {
      ChooseKind(d, "Ф");
      Retype(d.ComboBox2, "г");
    });
    // The result window keeps what it showed.
    QCOMPARE(TableRows(*program.Windows().Form5->StringGrid1).size(), 2);

    // Open, Kind, Value and the two flags start at values other than the expected ones, so a
    // callback that never ran is noticed.
    struct Seen {
      bool Open = false;
      int Kind = -2;
      QString KindText, ValueText, FreeText;
      int Value = -2;
      bool ValueEnabled = false, FreeEnabled = true;
    } seen;
    ModalWindowOpenedBy([&] { program.MainWindow().Button4->click(); },
                        [&](QWidget&) {
                          // The values must stand in the order of the struct's members, where
                          // Value comes after the three texts.
                          seen = {dialog.isVisible(),
                                  dialog.ComboBox1->SelectedIndex(),
                                  dialog.ComboBox1->currentText(),
                                  dialog.ComboBox2->currentText(),
                                  dialog.Edit1->text(),
                                  dialog.ComboBox2->SelectedIndex(),
                                  dialog.ComboBox2->isEnabled(),
                                  dialog.Edit1->isEnabled()};
                        });
    QVERIFY(seen.Open);
    QCOMPARE(seen.Kind, 4);
    QCOMPARE(seen.KindText, QString("Форма собственности"));
    QCOMPARE(seen.Value, 1);
    QCOMPARE(seen.ValueText, QString("государственная"));  // as typed
    QVERIFY(seen.ValueEnabled);
    QVERIFY(!seen.FreeEnabled);

    // And a free text kind keeps its text.
    RunQuery(program, [](TForm6& d) {
      ChooseKind(d, "ОГ");
      Retype(d.Edit1, "3045");
    });
    // Only Kind and FreeText are taken again; the other members still describe the reopening
    // before.
    ModalWindowOpenedBy([&] { program.MainWindow().Button4->click(); },
                        [&](QWidget&) {
                          seen.Kind = dialog.ComboBox1->SelectedIndex();
                          seen.FreeText = dialog.Edit1->text();
                        });
    QCOMPARE(seen.Kind, 3);
    QCOMPARE(seen.FreeText, QString("3045"));
  }
};

QTEST_MAIN(TestUnit6)
#include "tst_unit6.moc"
