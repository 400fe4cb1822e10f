// The busy cursor over a long load or save of the register: shown once the work has taken a
// tenth of a second, never for short work, and gone when the work ends.
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <thread>
#include <vector>

#include "support/ObservingFileSystem.h"
#include "support/TestFiles.h"
#include "support/UiTestSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"

namespace {

bool BusyCursorShown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

// The system's file layer, noting whether the busy cursor was up at each read and write of the
// register's data, and stalling the first of them after Stall() well past the cursor's delay, as
// a slow disk would.
class WatchingFileSystem final : public ObservingFileSystem {
 public:
  void Stall() { m_stall = true; }
  // One entry per read or write since the last call.
  std::vector<bool> TakeCursorLog() { return std::exchange(m_log, {}); }

 protected:
  void Observed() override {
    m_log.push_back(BusyCursorShown());
    if (std::exchange(m_stall, false)) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

 private:
  bool m_stall = false;
  std::vector<bool> m_log;
};

// 600 enterprises: a load and a save go in three blocks, with a sign of life after each.
constexpr std::size_t kEnterprises = 600;

// The cursor log of a slow load or save: idle at first, busy from the read or write after the
// stalled one on.
const std::vector<bool> kSlow = {false, true, true};

}  // namespace

class TestBusyCursor : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ScratchFolder> m_dir;
  std::unique_ptr<MessageBoxCatcher> m_boxes;

  std::filesystem::path DataFile() const { return *m_dir / "in.clt"; }

 private slots:
  void init() {
    m_dir = std::make_unique<ScratchFolder>();
    m_boxes = std::make_unique<MessageBoxCatcher>();
    WriteDataFile(DataFile(), SampleRegister(kEnterprises));
  }
  void cleanup() {
    // The deletions' question, and no error.
    QStringList texts = m_boxes->Texts();
    texts.removeAll(QStringLiteral("Удалить предприятие?"));
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(" | ")));
    m_boxes.reset();
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  void loadShowsItOnlyWhenLong_data() {
    QTest::addColumn<bool>("slow");
    QTest::newRow("quick load") << false;
    QTest::newRow("slow load") << true;
  }
  void loadShowsItOnlyWhenLong() {
    QFETCH(bool, slow);
    WatchingFileSystem fs;
    if (slow) fs.Stall();
    Program program(DataFile(), fs);
    QCOMPARE(program.MainWindow().Enterprises().Count(), 600u);
    const std::vector<bool> expected = slow ? kSlow : std::vector<bool>(3, false);
    QCOMPARE(fs.TakeCursorLog(), expected);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // A deletion's save that took long shows the cursor from its first write the next time, since
  // its last step (forcing the file to disk) gives no sign of life; one that was quick does not.
  void savesRememberHowLongTheLastOneTook() {
    WatchingFileSystem fs;
    Program program(DataFile(), fs);
    TForm1& form = program.MainWindow();
    fs.TakeCursorLog();
    bool cursorLeftUp = false;
    const auto deleteFirst = [&] {
      form.SetCurrentRow(1);
      QTest::mouseClick(form.Button3, Qt::LeftButton);
      cursorLeftUp = cursorLeftUp || QGuiApplication::overrideCursor() != nullptr;
      return fs.TakeCursorLog();
    };
    // Each deletion reads and writes several blocks (its journal, then the records it moves).
    const auto all = [](const std::vector<bool>& log, bool shown) {
      return !log.empty() &&
             std::all_of(log.begin(), log.end(), [&](bool b) { return b == shown; });
    };
    fs.Stall();
    const std::vector<bool> slow = deleteFirst();
    QVERIFY(!slow.empty() && !slow.front() && slow.back());
    QVERIFY(all(deleteFirst(), true));
    QVERIFY(all(deleteFirst(), false));
    QCOMPARE(form.Enterprises().Count(), 597u);
    QVERIFY(!cursorLeftUp);
  }
};

QTEST_MAIN(TestBusyCursor)
#include "tst_busycursor.moc"
