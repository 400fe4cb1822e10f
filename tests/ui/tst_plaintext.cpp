// Texts from the data file and from the keyboard reach the screen exactly as they are: never read
// as markup, never cut short, and never opening a file that they name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "domain/EnterpriseRecord.h"
#include "domain/ShortText.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramWindows.h"
#include "ui/StringConversion.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

namespace {

// A named pipe that nobody writes: a program that opens it to read waits for ever. The watch opens
// it for writing whenever someone waits to read it, so that reader goes on (and reads nothing),
// and the test learns that the pipe was opened instead of hanging.
class PipeWatch final {
 public:
  explicit PipeWatch(const QString& path) : m_path(path.toStdString()) {
    m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    m_thread = std::thread([this] {
      while (!m_stop) {
        // Succeeds only while a reader has the pipe open or is waiting in its open.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          m_opened = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;
  ~PipeWatch() {
    m_stop = true;
    m_thread.join();
  }

  bool Made() const { return m_made; }
  bool Opened() const { return m_opened; }

 private:
  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_opened{false};
  std::thread m_thread;
};

// What a label shows: its text, or the text that its markup renders as.
QString Shown(const QLabel& label) {
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if (!rich) return label.text();
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText();
}

QLabel* VisibleToolTip() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "qtooltip_label" && widget->isVisible()) {
      return qobject_cast<QLabel*>(widget);
    }
  }
  return nullptr;
}

// Rests the pointer on a cell: the view gets the help event that Qt sends when the pointer stays
// still, and shows the cell's tooltip. Answers the tooltip on the screen, or null.
QLabel* ShowToolTipOfCell(QTableView& table, int row, int column) {
  QToolTip::hideText();
  const QModelIndex index = table.model()->index(row, column);
  const QPoint at = table.visualRect(index).center();
  QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
  QApplication::sendEvent(table.viewport(), &help);
  return VisibleToolTip();
}

// What the cell's tooltip shows, or nothing.
std::optional<QString> ToolTipOfCell(QTableView& table, int row, int column) {
  QLabel* tip = ShowToolTipOfCell(table, row, column);
  if (!tip) return std::nullopt;
  const QString shown = Shown(*tip);
  QToolTip::hideText();
  return shown;
}

QStringList RowTexts(const QTableView& table, int row) {
  QStringList texts;
  for (int column = 0; column < table.model()->columnCount(); ++column) {
    texts.append(table.model()->index(row, column).data().toString());
  }
  return texts;
}

EnterpriseRecord EveryTextIs(const QString& text) {
  const ShortText slot = ToShortText(ToU16(text));
  EnterpriseRecord record{};
  for (ShortText* field :
       {&record.OwnerFullName, &record.OwnerPassport, &record.OwnerINN, &record.OwnerOGRNIP,
        &record.ProductName, &record.ProductGOST, &record.ProductKind, &record.Ownership,
        &record.Name, &record.Industry, &record.Competition}) {
    *field = slot;
  }
  return record;
}

}  // namespace

class TestPlainText : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  // The pipe's folder has a short name of its own, wherever the temporary space is, so that each
  // text naming the pipe fits on one line of a tooltip (a longer text is broken into lines).
  std::string m_pipeFolder;
  std::unique_ptr<PipeWatch> m_pipe;

  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }
  QString PipePath() const { return QString::fromStdString(m_pipeFolder + "/pipe"); }

  // The hostile texts, each as it is typed or stored; "PIPE" stands for the named pipe's path.
  static void HostileTexts() {
    QTest::addColumn<QString>("hostile");
    QTest::newRow("a tag") << "<b>Завод</b>";
    QTest::newRow("a font") << "<font color=\"red\" size=\"7\">Завод</font>";
    QTest::newRow("an image naming a pipe") << "<img src=\"PIPE\">";
    QTest::newRow("a huge image naming a pipe") << "<img src=\"PIPE\" width=99999 height=99999>";
    QTest::newRow("a line break") << "Завод<br>Б";
    QTest::newRow("entities") << "&lt;b&gt; &amp; &#1071;";
    QTest::newRow("a lone less-than") << "<";
    QTest::newRow("a NUL") << QString::fromUtf16(u"Завод\0Б", 7);
  }

  QString Hostile() const {
    QFETCH(QString, hostile);
    hostile.replace("PIPE", PipePath());
    return hostile;
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  }
  void init() {
    m_dir = std::make_unique<ScratchFolder>();
    m_pipeFolder = "/tmp/pipe-XXXXXX";
    QVERIFY(::mkdtemp(m_pipeFolder.data()) != nullptr);
    m_pipe = std::make_unique<PipeWatch>(PipePath());
    QVERIFY(m_pipe->Made());
  }
  void cleanup() {
    SetMessageBoxHook(nullptr);
    const bool opened = m_pipe->Opened();
    m_pipe.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_pipeFolder, ignored);
    QVERIFY2(!opened, "the program opened the named pipe a text names");
  }

  // The pipe watch itself: a reader that opens the pipe is seen, and goes on instead of hanging.
  void thePipeWatchSeesAReader() {
    QFile pipe(PipePath());
    QVERIFY(pipe.open(QIODevice::ReadOnly));
    QCOMPARE(pipe.readAll(), QByteArray());
    QVERIFY(m_pipe->Opened());
    m_pipe = std::make_unique<PipeWatch>(QString::fromStdString(m_pipeFolder + "/another pipe"));
  }

  void storedTextsAreShownAsStored_data() { HostileTexts(); }
  void storedTextsAreShownAsStored() {
    const QString text = Hostile();
    WriteDataFile(DataFile(), {EveryTextIs(text)});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    QVERIFY(boxes.Texts().isEmpty());
    TForm1& main = program.MainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // The main table: every cell as stored, and its tooltip shows the same.
    QCOMPARE(RowTexts(*main.StringGrid1, 0), QStringList(5, text));
    for (int column = 0; column < 5; ++column) {
      QCOMPARE(ToolTipOfCell(*main.StringGrid1, 0, column), std::optional<QString>(text));
    }

    // The details: the caption and every field.
    QVERIFY(main.FillDetails());
    TForm3& details = *program.Windows().Form3;
    QCOMPARE(details.windowTitle(), "Информация о предприятии - " + text);
    for (QLineEdit* field : details.findChildren<QLineEdit*>()) {
      if (field != details.Edit8) QCOMPARE(field->text(), text);
    }

    // A query by the whole name lists it, shown as stored in the result table too.
    TForm6& query = *program.Windows().Form6;
    query.Edit1->setText(text);
    ModalWindowOpenedBy([&] { query.Button1Click(); });
    TForm5& results = *program.Windows().Form5;
    QCOMPARE(results.StringGrid1->model()->rowCount(), 2);
    QCOMPARE(RowTexts(*results.StringGrid1, 0), QStringList(5, text));
    results.show();
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    QCOMPARE(ToolTipOfCell(*results.StringGrid1, 0, 0), std::optional<QString>(text));
    results.close();
  }

  void typedTextsAreShownAsTyped_data() { HostileTexts(); }
  void typedTextsAreShownAsTyped() {
    const QString text = Hostile();
    WriteDataFile(DataFile(), {});
    Program program(DataFile());
    // The error box is shown for real, so that its text is laid out. The box's own label keeps
    // the text (it is what Ctrl+C copies) but a plain text view shows it.
    QStringList shown;
    QList<Qt::TextFormat> formats;
    SetMessageBoxHook([&](QMessageBox& box) {
      box.show();
      if (QTest::qWaitForWindowExposed(&box)) {
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        auto* view = box.findChild<QTextEdit*>("MessageText");
        if (label && view && view->isVisible()) {
          shown.append(view->toPlainText());
          formats.append(label->textFormat());
        }
      }
      box.close();
      return QMessageBox::Ok;
    });
    TForm1& main = program.MainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TForm2& add = *program.Windows().Form2;
    add.show();
    QVERIFY(QTest::qWaitForWindowExposed(&add));

    // A partner count that is not an integer: the whole text is quoted, markup and all, and a NUL
    // is shown as the symbol for NUL instead of ending the text.
    add.Edit8->setText(text);
    QTest::mouseClick(add.Button1, Qt::LeftButton);
    QString quoted = text;
    quoted.replace(QChar(u'\0'), QChar(u'\u2400'));
    QCOMPARE(shown, QStringList{"''" + quoted + "'' is not a valid integer value."});
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    SetMessageBoxHook(nullptr);

    // A name typed into the add dialog reaches the table as typed.
    add.Edit8->setText("0");
    add.Edit9->setText(text);
    QTest::mouseClick(add.Button1, Qt::LeftButton);
    QCOMPARE(main.Enterprises().Count(), 1u);
    QCOMPARE(RowTexts(*main.StringGrid1, 0).first(), text);
    QCOMPARE(ToolTipOfCell(*main.StringGrid1, 0, 0), std::optional<QString>(text));
  }

  // A tooltip keeps every blank and tab of the text, and a long text is broken into lines that
  // fit the screen, without a character lost or added.
  void toolTipsKeepBlanksAndFitTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("broken");  // into more than one line
    QTest::newRow("a run of blanks") << QStringLiteral("Завод   Б") << false;
    QTest::newRow("a leading blank") << QStringLiteral(" Завод") << false;
    QTest::newRow("a trailing blank") << QStringLiteral("Завод ") << false;
    QTest::newRow("a tab") << QStringLiteral("Завод\tБ") << false;
    QTest::newRow("255 characters without a blank") << QString(255, u'Ж') << true;
    QTest::newRow("255 characters with blanks")
        << QStringLiteral("Завод  <b>").repeated(25) + QStringLiteral("Завод") << true;
  }
  void toolTipsKeepBlanksAndFitTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, broken);
    WriteDataFile(DataFile(), {EveryTextIs(text)});
    MessageBoxCatcher boxes;
    Program program(DataFile());
    TForm1& main = program.MainWindow();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QLabel* tip = ShowToolTipOfCell(*main.StringGrid1, 0, 0);
    QVERIFY(tip);
    QString shown = Shown(*tip);
    const QRect screen = tip->screen()->availableGeometry();
    const QRect where = tip->geometry();
    QToolTip::hideText();
    QCOMPARE(shown.count(u'\n') > 0, broken);
    QCOMPARE(shown.remove(u'\n'), text);
    QVERIFY2(where.width() <= screen.width() * 3 / 4 + 20,
             qPrintable(QString::number(where.width())));
    QVERIFY(screen.contains(where));
  }

  // Every label of every window shows its caption as it is, and so does every message box.
  void labelsAndMessageBoxesArePlainText() {
    MessageBoxCatcher boxes;
    Program program(DataFile());
    const ProgramWindows& windows = program.Windows();
    const QList<QWidget*> all = {
        static_cast<QWidget*>(windows.Form1), static_cast<QWidget*>(windows.Form2),
        static_cast<QWidget*>(windows.Form3), static_cast<QWidget*>(windows.Form4),
        static_cast<QWidget*>(windows.Form5), static_cast<QWidget*>(windows.Form6)};
    int labels = 0;
    for (QWidget* window : all) {
      for (QLabel* label : window->findChildren<QLabel*>()) {
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        ++labels;
      }
    }
    QVERIFY(labels > 0);

    QList<Qt::TextFormat> formats;
    SetMessageBoxHook([&](QMessageBox& box) {
      formats.append(box.textFormat());
      return QMessageBox::Cancel;
    });
    ShowErrorBox(nullptr, "<b>x</b>");
    ShowPlainMessage(nullptr, "<b>x</b>");
    AskOkCancel(nullptr, "Information", "<b>x</b>");
    SetMessageBoxHook(nullptr);
    QCOMPARE(formats, QList<Qt::TextFormat>(3, Qt::PlainText));
  }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
