// The progress window over a long load or save of the register: shown once the work has taken a
// second, never for short work; modal, so that no command can start meanwhile; the windows paint
// while it is up; gone when the work ends, with the file as the work left it.
#include <QApplication>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QtTest>
#include <thread>
#include <vector>

#include "support/ObservingFileSystem.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/MemoryReserve.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

QWidget* ProgressWindow() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->objectName() == QStringLiteral("ProgressWindow") ? modal : nullptr;
}

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Paints() const { return m_paints; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_paints;
    return QObject::eventFilter(watched, event);
  }

 private:
  int m_paints = 0;
};

// What the program looked like at one read or write of the register.
struct Moment {
  bool ProgressShown = false;
  int ProgressValue = -1;
};

// The system's file layer, slow when asked: every read and write of the register's data takes a
// while, as on a slow disk, and each notes what the program showed at that moment. A hook runs at
// each one too.
class SlowFileSystem final : public ObservingFileSystem {
 public:
  void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }
  std::function<void()> AtEachCall;
  std::vector<Moment> TakeMoments() { return std::exchange(m_moments, {}); }

 protected:
  void Observed() override {
    Moment moment;
    if (QWidget* window = ProgressWindow()) {
      moment.ProgressShown = true;
      if (auto* bar = window->findChild<QProgressBar*>()) moment.ProgressValue = bar->value();
    }
    m_moments.push_back(moment);
    if (AtEachCall) AtEachCall();
    std::this_thread::sleep_for(m_delay);
  }

 private:
  std::chrono::milliseconds m_delay{0};
  std::vector<Moment> m_moments;
};

// How many moments show the progress window.
int Shown(const std::vector<Moment>& moments) {
  int shown = 0;
  for (const Moment& moment : moments) shown += moment.ProgressShown ? 1 : 0;
  return shown;
}

constexpr int kRecords = 2000;
constexpr std::size_t kBlocks = 8;
// Eight blocks at 250 ms: the window shows by the sixth block's call.
constexpr auto kSlow = std::chrono::milliseconds(250);

}  // namespace

class TestWorkProgress : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }

 private slots:
  void init() {
    m_dir = std::make_unique<ScratchFolder>();
    WriteDataFile(DataFile(), SampleRegister(kRecords));
  }
  void cleanup() { QVERIFY(!ProgressWindow()); }

  void loadShowsItOnlyWhenLong_data() {
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("memoryShort");  // too short to make the window safely
    QTest::newRow("quick load") << false << false;
    QTest::newRow("slow load") << true << false;
    QTest::newRow("slow load, memory short") << true << true;
  }
  void loadShowsItOnlyWhenLong() {
    QFETCH(bool, slow);
    QFETCH(bool, memoryShort);
    MessageBoxCatcher boxes;
    SlowFileSystem fs;
    if (slow) fs.SetDelay(kSlow);
    // Room for the table of 2,000 rows, not for a window.
    if (memoryShort)
      SetMemoryProbe([](std::size_t bytes) { return bytes < MemoryForTableRows(3000); });
    const auto unhook = qScopeGuard([] { SetMemoryProbe(nullptr); });
    Program program(DataFile(), fs);
    QVERIFY(boxes.Texts().isEmpty());
    QCOMPARE(program.MainWindow().Enterprises().Count(), std::size_t{kRecords});
    const std::vector<Moment> moments = fs.TakeMoments();
    QVERIFY(moments.size() >= kBlocks);
    if (!slow || memoryShort) {
      QCOMPARE(Shown(moments), 0);
      return;
    }
    // Shown after a second, to the end, its bar following the records read.
    QVERIFY(!moments.front().ProgressShown);
    QVERIFY(moments[5].ProgressShown);
    QVERIFY(moments.back().ProgressShown);
    QVERIFY(moments[5].ProgressValue > 0);
    QVERIFY(moments.back().ProgressValue > moments[5].ProgressValue);
  }

  // A slow deletion: the window shows, the main window goes on painting, and a click on a
  // command meanwhile starts nothing. The file ends as a quick save leaves it.
  void slowSaveKeepsTheWindowsAliveAndStartsNothingElse() {
    MessageBoxCatcher boxes;
    SlowFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fs.TakeMoments();
    PaintCounter paints(*form.StringGrid1->viewport());
    int paintsWhileShown = 0;
    bool addDialogOpened = false;
    fs.SetDelay(kSlow);
    fs.AtEachCall = [&] {
      if (!ProgressWindow()) return;
      paintsWhileShown = paints.Paints();
      form.StringGrid1->viewport()->update();
      // Should the click get through, the dialog it opens is closed at once.
      QTimer::singleShot(0, program.Windows().Form2, [&] {
        if (program.Windows().Form2->isVisible()) {
          addDialogOpened = true;
          program.Windows().Form2->close();
        }
      });
      const QPoint at = form.Button1->mapTo(&form, form.Button1->rect().center());
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    };
    const int paintsBefore = paints.Paints();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    fs.AtEachCall = nullptr;
    QTest::qWait(50);

    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("Удалить предприятие?")});
    QVERIFY(Shown(fs.TakeMoments()) >= 2);
    QVERIFY(paintsWhileShown > paintsBefore);
    QVERIFY(!addDialogOpened);
    QVERIFY(!program.Windows().Form2->isVisible());
    std::vector<EnterpriseRecord> rest = SampleRegister(kRecords);
    rest.erase(rest.begin());
    QCOMPARE(ReadBytes(DataFile()), FileOf(rest));
    QCOMPARE(form.Enterprises().Count(), std::size_t{kRecords - 1});
  }
};

QTEST_MAIN(TestWorkProgress)
#include "tst_workprogress.moc"
