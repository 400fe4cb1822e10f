// Qt's own texts in Russian: the context menu of every text field and drop-down list, while the
// program's own texts stay exactly as they are.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/QtTranslation.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit6.h"

namespace {

// The items of the field's context menu as a right click opens it, less their "&" and shortcut.
QStringList ContextMenuItems(QLineEdit& edit) {
  const QPoint at = edit.rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit.mapToGlobal(at));
  QApplication::sendEvent(&edit, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return {};
  QStringList items;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    QString text = action->text().section(u'\t', 0, 0);
    items.append(text.remove(u'&'));
  }
  menu->close();
  return items;
}

}  // namespace

class TestQtTranslation : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
    QVERIFY(LoadQtTranslation(*qApp));
  }

  // Every field of every window: the add dialog's, the details' (read-only) and the query's,
  // drop-down lists included.
  void contextMenusAreRussian() {
    ScratchFolder folder;
    WriteDataFile(folder / "in.clt", {TableRecord(u"Альфа")});
    MessageBoxCatcher boxes;
    Program program(folder / "in.clt");
    const ProgramWindows& windows = program.Windows();
    QList<QLineEdit*> fields;
    for (QWidget* window :
         {static_cast<QWidget*>(windows.Form2), static_cast<QWidget*>(windows.Form3),
          static_cast<QWidget*>(windows.Form6)}) {
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // A disabled field has no menu.
        if (field->isEnabled()) fields.append(field);
      }
    }
    QVERIFY(fields.size() >= 20);
    // Each has its menu, in Russian.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    for (QLineEdit* field : fields) {
      const QString name =
          field->objectName().isEmpty() ? field->parent()->objectName() : field->objectName();
      const QStringList items = ContextMenuItems(*field);
      QVERIFY2(items.size() >= 2, qPrintable(name));
      for (const QString& item : items) {
        QVERIFY2(!item.contains(latin) && item.contains(cyrillic),
                 qPrintable(name + QStringLiteral(": ") + item));
      }
    }
    QVERIFY(boxes.Boxes().empty());
  }

  // The program's own boxes keep their texts: the confirmation still offers "OK" and "Cancel".
  void theProgramsOwnTextsStay() {
    ScratchFolder folder;
    WriteDataFile(folder / "in.clt", {TableRecord(u"Альфа")});
    MessageBoxCatcher boxes;
    boxes.Answer(QMessageBox::Cancel);
    Program program(folder / "in.clt");
    TForm1& form = program.MainWindow();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    form.SetCurrentRow(2);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    ShowErrorBox(&form, QStringLiteral("File not found"));
    QCOMPARE(boxes.Boxes().size(), 3u);
    QCOMPARE(boxes.Boxes()[0].Buttons,
             (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    QCOMPARE(boxes.Boxes()[0].Title, QStringLiteral("Information"));
    QCOMPARE(boxes.Boxes()[1].Text, QStringLiteral("Предприятие не выбрано"));
    QCOMPARE(boxes.Boxes()[1].Buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(boxes.Boxes()[2].Buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(form.Enterprises().Count(), 1u);
  }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
