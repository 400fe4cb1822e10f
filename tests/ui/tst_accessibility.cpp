// Keyboard and screen-reader access to every window: each text field and drop-down list is named
// by its label, Tab visits the controls in the windows' tab order, and Enter presses the add
// dialog's button. A control missing or renamed fails the test.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

namespace {

// The windows by the names the test rows use.
QWidget* WindowNamed(const ProgramWindows& windows, const QString& name) {
  if (name == "Form1") return windows.Form1;
  if (name == "Form2") return windows.Form2;
  if (name == "Form3") return windows.Form3;
  if (name == "Form4") return windows.Form4;
  if (name == "Form5") return windows.Form5;
  if (name == "Form6") return windows.Form6;
  return nullptr;
}

// The control of this window with this name; the dialogs are children of the main window, so a
// plain search from the main window would find their controls too.
QWidget* ControlOf(QWidget* window, const QString& name) {
  for (QWidget* widget : window->findChildren<QWidget*>(name)) {
    if (widget->window() == window) return widget;
  }
  return nullptr;
}

// Text fields and drop-down lists of the window; the line edit inside a drop-down list is part
// of it.
QList<QWidget*> FieldsOf(QWidget* window) {
  QList<QWidget*> fields;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window) continue;
    const bool edit =
        qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget());
    if (edit || qobject_cast<QComboBox*>(widget)) fields.append(widget);
  }
  return fields;
}

// The control that has the keyboard focus, counting a drop-down list's line edit as the list.
QString FocusedControl() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return "(none)";
  if (qobject_cast<QComboBox*>(focused->parentWidget())) focused = focused->parentWidget();
  return focused->objectName();
}

void ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QVERIFY(QTest::qWaitForWindowActive(window));
}

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  std::unique_ptr<MessageBoxCatcher> m_boxes;
  std::unique_ptr<Program> m_program;

 private slots:
  void init() {
    m_dir = std::make_unique<ScratchFolder>();
    const std::filesystem::path file = *m_dir / "in.clt";
    WriteDataFile(file, {TableRecord(u"Альфа"), TableRecord(u"Бета")});
    m_boxes = std::make_unique<MessageBoxCatcher>();
    m_program = std::make_unique<Program>(file);
  }
  void cleanup() {
    m_program.reset();
    m_boxes.reset();
    m_dir.reset();
  }

  void fieldsAreNamedByTheirLabels_data() {
    QTest::addColumn<QString>("window");
    for (const char* name : {"Form1", "Form2", "Form3", "Form4", "Form5", "Form6"}) {
      QTest::newRow(name) << name;
    }
  }
  // A screen reader announces a field by its name: the text of the label whose buddy it is, or of
  // one it is given where a label serves two fields. A drop-down list's name is its label too,
  // never the text it shows, which is its value, and so is the name of the text field inside it.
  void fieldsAreNamedByTheirLabels() {
    QFETCH(QString, window);
    QWidget* w = WindowNamed(m_program->Windows(), window);
    QVERIFY(w);
    QStringList labels;
    for (QLabel* label : w->findChildren<QLabel*>()) {
      if (label->window() == w) labels.append(label->text().remove('&'));
    }
    QStringList unnamed;
    for (QWidget* field : FieldsOf(w)) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
      const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
      if (name.isEmpty() || !labels.contains(name)) {
        unnamed.append(field->objectName() + " (\"" + name + "\")");
      }
      if (auto* list = qobject_cast<QComboBox*>(field); list && accessible) {
        list->setEditText(QStringLiteral("набранный текст"));
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("набранный текст"));
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        // The text field inside, which has the focus while typing, carries the list's label.
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(list->lineEdit());
        QVERIFY(edit);
        QCOMPARE(edit->text(QAccessible::Name), name);
      }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable("not named by a label: " + unnamed.join(", ")));
  }

  void tabVisitsControlsInOrder_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("main window") << "Form1"
                                 << QStringList{"StringGrid1", "Button1", "Button2", "Button3",
                                                "Button4"};
    // Group boxes first, their fields inside them; then the window's own controls.
    QTest::newRow("add dialog") << "Form2"
                                << QStringList{"Edit1",     "Edit2",     "Edit3", "Edit4",
                                               "Edit5",     "Edit6",     "Edit7", "ComboBox1",
                                               "ComboBox2", "ComboBox3", "Edit8", "Button1",
                                               "Edit9"};
    QTest::newRow("details dialog")
        << "Form3" << QStringList{"Edit1", "Edit2", "Edit3", "Edit4",  "Edit5", "Edit6",
                                  "Edit7", "Edit8", "Edit9", "Edit10", "Edit11"};
    // The value list is disabled until a kind that needs it is chosen, and Tab passes it by.
    QTest::newRow("query dialog") << "Form6" << QStringList{"ComboBox1", "Edit1", "Button1"};
  }
  void tabVisitsControlsInOrder() {
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    QWidget* w = WindowNamed(m_program->Windows(), window);
    QVERIFY(w);
    for (const QString& name : order) {
      QVERIFY2(ControlOf(w, name), qPrintable(window + " has no " + name));
    }
    ShowActive(w);
    ControlOf(w, order.first())->setFocus(Qt::TabFocusReason);
    QCOMPARE(FocusedControl(), order.first());
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.append(FocusedControl());
    }
    // Round the window and back to the first control.
    QCOMPARE(visited, order.mid(1) + order.mid(0, 1));
  }

  void enterOnTheAddButtonAddsTheEnterprise() {
    QWidget* dialog = m_program->Windows().Form2;
    auto* button = qobject_cast<QPushButton*>(ControlOf(dialog, "Button1"));
    QVERIFY2(button, "the add dialog has no Button1");
    TForm1& main = m_program->MainWindow();
    const std::size_t before = main.Enterprises().Count();
    ShowActive(dialog);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(main.Enterprises().Count(), before + 1);
    QVERIFY(m_boxes->Texts().isEmpty());
  }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
