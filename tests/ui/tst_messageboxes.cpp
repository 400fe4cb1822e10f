// Message boxes wide enough for their title: a window manager shows the title in the box's
// title bar, in a bold font beside its icon and buttons, and a box sized by a short text alone
// cut it to a few letters. And a notice that names a path, in a folder named in any script or
// long, reads whole inside a box no wider than the screen.
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "registry/Recovery.h"
#include "registry/SiblingNames.h"
#include "support/TestFiles.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"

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

  void pathsReadWholeInTheirBox_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("Cyrillic") << QStringLiteral("Реестр предприятий");
    QTest::newRow("Japanese") << QStringLiteral("登記簿の保存先フォルダ");
    QTest::newRow("emoji") << QStringLiteral("📁 архив 👩‍💼");
    QTest::newRow("long Cyrillic") << QString(100, QChar(u'Ж'));
#ifndef _WIN32
    // Wider than the widest box Qt makes; a path that long is beyond the Windows program's reach.
    QTest::newRow("243 characters") << QString(243, QChar(u'w'));
#endif
    QTest::newRow("long Japanese") << QString(80, QChar(u'登'));
  }

  // The main window starts on a register beside which lies a journal it may not apply: the
  // refusal names the journal's path. The box shows every character of it, wrapped within the
  // box, and copies it as it is, without a character added.
  void pathsReadWholeInTheirBox() {
    QFETCH(QString, folder);
    ScratchFolder scratch;
    const std::filesystem::path place = scratch.Path() / folder.toStdU16String();
    std::filesystem::create_directory(place);
    WriteDataFile(place / "in.clt", SampleRegister(2));
    const std::filesystem::path journal = place / JournalName("in.clt");
    WriteBytes(journal, Bytes(100, 0x5A));

    QString expected = QString::fromUtf8(kJournalNotAppliedMessage);
    expected.replace(QStringLiteral("%1"), QString::fromStdU16String(journal.u16string()));
    QList<ShownBox> shown;
    SetMessageBoxHook([&](QMessageBox& message) {
      shown.append(Inspect(message));
      return QMessageBox::Ok;
    });
    {
      Program program(place / "in.clt");
      QCoreApplication::processEvents();
    }
    SetMessageBoxHook(nullptr);

    QCOMPARE(shown.size(), 1);
    const ShownBox& box = shown.front();
    QCOMPARE(box.text, expected);
    QCOMPARE(box.shown, expected);
    QCOMPARE(box.laidOut, expected.size());
    QCOMPARE(box.selectedCopy, expected);
#ifdef _WIN32
    // Windows' Ctrl+C on a box copies its title, text and buttons.
    QVERIFY2(box.boxCopy.contains(u'\n' + expected + u'\n'), qPrintable(box.boxCopy));
#endif
    QVERIFY(!box.boxCopy.contains(QChar(0x200B)));
    QVERIFY2(box.widestLine <= box.room.width() && box.height <= box.room.height(),
             qPrintable(QStringLiteral("the text needs %1x%2 px, the view has %3x%4")
                            .arg(box.widestLine)
                            .arg(box.height)
                            .arg(box.room.width())
                            .arg(box.room.height())));
    QVERIFY(box.insideTheBox);
    QVERIFY2(box.frame.width() <= box.screen.width(),
             qPrintable(QStringLiteral("the box is %1 px wide on a screen of %2")
                            .arg(box.frame.width())
                            .arg(box.screen.width())));
    // A path longer than a line is wrapped, not cut.
    if (expected.size() > 120) QVERIFY(box.lines > 1);
  }

 private:
  // What a shown box showed and what it gave to copy.
  struct ShownBox {
    QString text;          // the box's text
    QString shown;         // the text its view shows
    qsizetype laidOut{0};  // characters placed in the view's lines
    int lines{0};
    qreal widestLine{0};
    int height{0};
    QSize room;  // the view's size
    bool insideTheBox{false};
    QRect frame;
    QRect screen;
    QString boxCopy;       // Ctrl+C on the box, nothing selected: the whole box, on Windows
    QString selectedCopy;  // everything selected in the view, Ctrl+C
  };

  static ShownBox Inspect(QMessageBox& message) {
    message.show();
    ShownBox box;
    box.text = message.text();
    box.frame = message.frameGeometry();
    box.screen = message.screen()->availableGeometry();
    auto* view = message.findChild<QTextEdit*>(QStringLiteral("MessageText"));
    if (!view || !view->isVisible()) return box;
    box.shown = view->toPlainText();
    box.room = view->viewport()->size();
    box.insideTheBox = message.contentsRect().contains(view->geometry());
    box.height = qCeil(view->document()->size().height());
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i) {
        box.laidOut += layout->lineAt(i).textLength();
        box.widestLine = std::max(box.widestLine, layout->lineAt(i).naturalTextWidth());
        ++box.lines;
      }
    }
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    box.boxCopy = QGuiApplication::clipboard()->text();
    view->selectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    box.selectedCopy = QGuiApplication::clipboard()->text();
    message.hide();
    return box;
  }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
