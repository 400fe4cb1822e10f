// Message boxes wide enough for their title: a window manager shows the title in the box's
// title bar, in a bold font beside its icon and buttons, and a box sized by a short text alone
// cut it to a few letters. And a notice that names a path, in a folder named in any script or
// long, reads whole inside a box no wider than the screen.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <string>

#include "registry/Recovery.h"
#include "registry/SiblingNames.h"
#include "support/TestFiles.h"
#include "ui/MessageBoxes.h"
#include "ui/PlainTextDisplay.h"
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
  // refusal names the journal's path. The box shows every character of it, and wraps it.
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
    QStringList texts;
    QRect box;
    QRect screen;
    QString shown;
    QSize room;
    QSize needed;
    SetMessageBoxHook([&](QMessageBox& message) {
      message.show();
      texts.append(message.text());
      box = message.frameGeometry();
      screen = message.screen()->availableGeometry();
      if (const auto* label = message.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        shown = label->text();
        room = label->contentsRect().size();
        // What the label needs for its text at its width, lines broken where they may be.
        needed = label->fontMetrics()
                     .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, shown)
                     .size();
      }
      message.hide();
      return QMessageBox::Ok;
    });
    {
      Program program(place / "in.clt");
      QCoreApplication::processEvents();
    }
    SetMessageBoxHook(nullptr);

    QCOMPARE(texts.size(), 1);
    QVERIFY(!shown.isEmpty());
    QString read = texts.front();
    read.remove(QChar(kLineBreakOpportunity));
    QCOMPARE(read, expected);
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QStringLiteral("the text needs %1x%2 px, the label has %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY2(box.width() <= screen.width(),
             qPrintable(QStringLiteral("the box is %1 px wide on a screen of %2")
                            .arg(box.width())
                            .arg(screen.width())));
  }

  // The break opportunities: in a long word, after each folder separator and within long runs;
  // nowhere in a text of short words, however many separators it has.
  void lineBreaksLeaveTheTextAsItReads() {
    const QChar z(kLineBreakOpportunity);
    for (const QString& plain :
         {QStringLiteral("Реестр открыт только для чтения."),
          QStringLiteral("<img src=\"/tmp/pipe-2PQE5R/pipe\"> C:\\Данные\\in.clt")}) {
      QCOMPARE(WithLineBreaks(plain), plain);
    }
    QCOMPARE(WithLineBreaks(QStringLiteral(
                 "в C:\\Данные предприятий\\Реестры\\Москва\\2024\\in.clt.journal.")),
             QStringLiteral("в C:\\Данные предприятий\\") + z + QStringLiteral("Реестры\\") + z +
                 QStringLiteral("Москва\\") + z + QStringLiteral("2024\\") + z +
                 QStringLiteral("in.clt.journal."));
    QCOMPARE(
        WithLineBreaks(QStringLiteral("%2Fhome%2Fanna%2Fdata%2Fregisters%5Cin.clt.bak1 is kept")),
        QStringLiteral("%2F") + z + QStringLiteral("home%2F") + z + QStringLiteral("anna%2F") + z +
            QStringLiteral("data%2F") + z + QStringLiteral("registers%5C") + z +
            QStringLiteral("in.clt.bak1 is kept"));
    // A long run is broken between whole characters: an emoji with its joiners stays one.
    const QString family = QStringLiteral("👩‍👩‍👧");
    QString run;
    for (int i = 0; i < 50; ++i) run += family;
    const QString broken = WithLineBreaks(run);
    QString joined = broken;
    joined.remove(z);
    QCOMPARE(joined, run);
    QCOMPARE(broken.count(z), 2);
    for (const QString& piece : broken.split(z)) {
      QVERIFY(!piece.isEmpty());
      QCOMPARE(piece.size() % family.size(), 0);
    }
  }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
