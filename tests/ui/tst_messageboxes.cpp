// Message boxes wide enough for their title: a window manager shows the title in the box's
// title bar, in a bold font beside its icon and buttons, and a box sized by a short text alone
// cut it to a few letters.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QtTest>
#include <functional>

#include "ui/MessageBoxes.h"

class TestMessageBoxes : public QObject {
  Q_OBJECT

 private slots:
  void boxesShowTheirWholeTitle_data() {
    QTest::addColumn<QString>("applicationTitle");
    QTest::addColumn<int>("kind");
    QTest::newRow("error box") << "Reestron" << 0;
    QTest::newRow("plain message") << "Reestron" << 1;
    QTest::newRow("question") << "Reestron" << 2;  // captioned "Information"
    QTest::newRow("long title, short text") << "Реестрон-предприятий-и-их-владельцев" << 1;
  }

  void boxesShowTheirWholeTitle() {
    QFETCH(QString, applicationTitle);
    QFETCH(int, kind);
    QCoreApplication::setApplicationName(applicationTitle);
    QString title;
    int width = 0;
    int textWidth = 0;
    SetMessageBoxHook([&](QMessageBox& box) {
      box.show();
      title = box.windowTitle();
      width = box.width();
      textWidth = box.fontMetrics().horizontalAdvance(box.text());
      box.hide();
      return QMessageBox::Ok;
    });
    const std::function<void()> show[] = {
        [] { ShowErrorBox(nullptr, QStringLiteral("File not found")); },
        [] { ShowPlainMessage(nullptr, QStringLiteral("Да")); },
        [] { AskOkCancel(nullptr, QStringLiteral("Information"), QStringLiteral("Удалить?")); },
    };
    show[kind]();
    SetMessageBoxHook(nullptr);

    QVERIFY(!title.isEmpty());
    QFont bold = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    bold.setBold(true);
    // The title in bold, with room for at least a close button and the box's icon.
    const int needed = QFontMetrics(bold).horizontalAdvance(title) + 2 * 24;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("\"%1\" needs %2 px; the box is %3 px wide")
                                             .arg(title)
                                             .arg(needed)
                                             .arg(width)));
    QVERIFY(width > textWidth);
  }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
