// The windows at scale, offscreen, each with a generated register beside the same with an empty
// one: the main window from its creation to the first paint of its table, and how long after the
// end of the load that paint comes; a query from "Запрос" to the first paint of its results; an
// addition from "Добавить" to the paint of its row in the main table, beside the append of one
// record to the file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/WindowSupport.h"
#include "domain/ValueLists.h"
#include "registry/QueryRules.h"
#include "ui/CompletingComboBox.h"
#include "ui/MessageBoxes.h"
#include "ui/OpenRegister.h"
#include "ui/ProgramWindows.h"
#include "ui/StringConversion.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

namespace {

using namespace std::chrono_literals;

// The main window alone over its register, without the dialogs.
struct MainWindowAlone {
  MainWindowAlone(const std::filesystem::path& path, FileSystem& fs = SystemFileSystem())
      : Register(path, fs), Window(TForm1::Dialogs{}, Register) {}
  OpenRegister Register;
  TForm1 Window;
};

void MainWindow(benchmark::State& state, bench::WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& path = work.Register(state.range(0));
  bench::WarmUp(path);
  bench::ClosingClockFileSystem fs;
  MessageBoxCatcher boxes;
  double afterLoad = 0;
  for (auto _ : state) {
    auto opened = std::make_unique<MainWindowAlone>(path, fs);
    TForm1* const window = &opened->Window;
    if (!bench::ShowUntilPainted(*window, *window->StringGrid1->viewport(), 60s)) {
      state.SkipWithError("the table was never painted");
      break;
    }
    afterLoad += std::chrono::duration<double>(bench::Clock::now() - fs.LastClose()).count();
    state.PauseTiming();
    const bool complete = window->TableModel().DataRowCount() == count && boxes.Texts().isEmpty();
    opened.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::ReleaseFreeMemory();  // the next window starts on fresh memory, as a new program does
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the register did not load in full");
      break;
    }
  }
  state.counters["after_load"] = benchmark::Counter(afterLoad, benchmark::Counter::kAvgIterations);
}

// Runs the events pending now and those they post in turn, so that the next paint seen is a new
// one.
void RunPendingEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Whether a row of the main table lies in its visible area.
bool RowInSight(const TForm1& window, int row) {
  const QRect rect = window.StringGrid1->visualRect(window.TableModel().index(row, 0));
  return rect.isValid() && window.StringGrid1->viewport()->rect().intersects(rect);
}

// Additions through the add dialog, several in a row after a start-up, as a user makes them: from
// the press of "Добавить" to the main table's next paint, with the new row in sight at the end of
// the table, which was scrolled there beforehand. The register grows by one enterprise an
// addition, a few against its thousands, and every addition meets the file exactly as this
// program last wrote it, and appends.
void AddWindow(benchmark::State& state, bench::WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto path = work.AppendableCopyOfRegister(state.range(0), "append.clt");
  MessageBoxCatcher boxes;
  Program program(path);
  TForm1& window = program.MainWindow();
  TForm2& dialog = *program.Windows().Form2;
  EnterpriseList& list = window.Enterprises();
  if (!bench::ShowUntilPainted(window, *window.StringGrid1->viewport(), 60s) ||
      list.Count() != count) {
    state.SkipWithError("the register did not load in full");
    return;
  }
  const bench::FileStamp loaded = bench::StampOf(path);
  bench::PaintWatcher watcher(*window.StringGrid1->viewport());
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = list.Count();
    window.StringGrid1->scrollToBottom();
    dialog.Edit9->setText(QStringLiteral("Новое предприятие"));
    dialog.Edit8->setText(QStringLiteral("3"));
    bench::ShowUntilPainted(dialog, dialog, 10s);
    RunPendingEvents();
    bench::SettleDisk();
    watcher.Reset();
    const bench::Clock::time_point deadline = bench::Clock::now() + 60s;
    state.ResumeTiming();
    dialog.Button1->click();
    while (!watcher.Seen() && bench::Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.PauseTiming();
    const bool added = watcher.Seen() && list.Count() == before + 1 && dialog.isHidden() &&
                       RowInSight(window, static_cast<int>(before)) && boxes.Texts().isEmpty();
    RunPendingEvents();
    state.ResumeTiming();
    if (!added) {
      state.SkipWithError("the new row was never painted in the main table");
      return;
    }
  }
  if (!bench::OnlyAppended(path, loaded, state.iterations())) {
    state.SkipWithError("an addition rewrote the file instead of appending to it");
  }
}

// The text the query window searches for with each kind.
std::u16string QueryText(int kind) {
  const QueryKind& entry = QueryKinds.at(static_cast<std::size_t>(kind));
  return entry.HasValueList() ? std::u16string(entry.Values.front()) : u"Уральский";
}

// A query through the query dialog, from "Запрос" to the first paint of the result window.
void QueryWindow(benchmark::State& state, bench::WorkFolder& work) {
  const int kind = static_cast<int>(state.range(0));
  const auto& path = work.Register(state.range(1));
  MessageBoxCatcher boxes;
  Program program(path);
  TForm6& dialog = *program.Windows().Form6;
  TForm5& results = *program.Windows().Form5;
  dialog.ComboBox1->SetSelectedIndex(kind);
  dialog.ComboBox1Change();
  // The kinds searched by a value list take its first entry, which choosing the kind selects.
  if (!QueryKinds.at(static_cast<std::size_t>(kind)).HasValueList()) {
    dialog.Edit1->setText(ToQString(QueryText(kind)));
  }
  bench::PaintWatcher watcher(*results.StringGrid1->viewport());
  bench::Clock::time_point deadline;
  bool painted = true;
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!results.isVisible()) return;
    if (watcher.Seen() || bench::Clock::now() > deadline) {
      painted = watcher.Seen();
      results.done(0);
    }
  });
  for (auto _ : state) {
    // The results of the last run go before the timing starts, and with them their memory: each
    // query fills the table on fresh memory, as the first query of a run does.
    state.PauseTiming();
    results.ResetResults();
    bench::ReleaseFreeMemory();
    watcher.Reset();
    deadline = bench::Clock::now() + 60s;
    closer.start();
    state.ResumeTiming();
    // As the button does it: an error goes to the error box, which the recorder answers.
    RunGuarded(&dialog, [&] { dialog.Button1Click(); });
    closer.stop();
    if (!painted) {
      state.SkipWithError("the results were never painted");
      return;
    }
  }
  // Every match of the query, and nothing else, is in the result table.
  const std::u16string text = QueryText(kind);
  std::size_t expected = 0;
  ForEachMatch(program.MainWindow().Enterprises(), kind, text, [&](std::size_t) { ++expected; });
  if (results.ResultModel().DataRowCount() != expected || !boxes.Texts().isEmpty()) {
    state.SkipWithError("the results are not the query's matches");
  }
  state.counters["matches"] = static_cast<double>(results.ResultModel().DataRowCount());
}

// A plain scan for the query's text over the searched texts held in one contiguous buffer: what
// the result window needs beside its own work.
void PlainScan(benchmark::State& state, bench::WorkFolder& work) {
  const int kind = static_cast<int>(state.range(0));
  bench::TextColumn column;
  {
    EnterpriseList list(work.Register(state.range(1)));
    list.LoadAll();
    column = bench::CopyTexts(list, kind);
  }
  const std::u16string text = QueryText(kind);
  std::vector<std::size_t> matches;
  bench::ScanTexts(column, text, matches);
  for (auto _ : state) bench::ScanTexts(column, text, matches);
}

// The main window to its first paint, and the first paint after its load ends, on each size
// beside an empty register.
void RegisterMainWindow(bench::WorkFolder& work, const bench::Options& options,
                        std::vector<bench::Comparison>& rows) {
  auto* family = benchmark::RegisterBenchmark("MainWindow", MainWindow, std::ref(work))
                     ->Arg(0)
                     ->UseRealTime()
                     ->Unit(benchmark::kMillisecond);
  for (const std::int64_t size : options.Sizes) {
    family->Arg(size);
    const std::string measured = "MainWindow/" + std::to_string(size);
    rows.push_back({"Main window to first paint", measured, "MainWindow/0", size, {}, {}});
    rows.push_back(
        {"First paint after the load ends", measured, "MainWindow/0", size, "after_load", {}});
  }
}

// A query that finds a few enterprises and one that finds most of them, each beside the window
// with no results plus the plain scan that finds them.
void RegisterQueries(bench::WorkFolder& work, const bench::Options& options,
                     std::vector<bench::Comparison>& rows) {
  const std::pair<int, const char*> queries[] = {
      {0, "Query dialog to painted results, name \"Уральский\""},
      {4, "Query dialog to painted results, ownership \"Частная\""},
  };
  for (const auto& [kind, label] : queries) {
    auto* query = benchmark::RegisterBenchmark("QueryWindow", QueryWindow, std::ref(work))
                      ->Args({kind, 0})
                      ->UseRealTime()
                      ->Unit(benchmark::kMillisecond);
    const std::string empty = "QueryWindow/" + std::to_string(kind) + "/0";
    for (const std::int64_t size : options.Sizes) {
      query->Args({kind, size});
      const std::string measured =
          "QueryWindow/" + std::to_string(kind) + '/' + std::to_string(size);
      const std::string scan = "PlainScan/" + std::to_string(kind) + '/' + std::to_string(size);
      benchmark::RegisterBenchmark("PlainScan", PlainScan, std::ref(work))
          ->Args({kind, size})
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      rows.push_back({label, measured, empty, size, {}, scan});
    }
  }
}

// An addition through the dialog, beside the append of one record to the file.
void RegisterAdditions(bench::WorkFolder& work, const bench::Options& options,
                       std::vector<bench::Comparison>& rows) {
  for (const std::int64_t size : options.Sizes) {
    using Function = void (*)(benchmark::State&, bench::WorkFolder&);
    const std::pair<const char*, Function> benchmarks[] = {{"AddWindow", AddWindow},
                                                           {"AppendFile", bench::AppendFloor}};
    for (const auto& [name, function] : benchmarks) {
      benchmark::RegisterBenchmark(name, function, std::ref(work))
          ->Arg(size)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    const std::string suffix = '/' + std::to_string(size);
    const char* const label = "Add dialog to the new row painted (beside the append floor)";
    rows.push_back({label, "AddWindow" + suffix, "AppendFile" + suffix, size, {}, {}});
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bench::Options options = bench::ParseOptions(argc, argv);
  bench::WorkFolder work(options.WorkBase, options.Registers);
  {
    // Fonts, styles and the like are loaded once per process: not by the first window measured.
    MessageBoxCatcher boxes;
    MainWindowAlone opened(work.Register(0));
    bench::ShowUntilPainted(opened.Window, *opened.Window.StringGrid1->viewport(), 60s);
  }
  std::vector<bench::Comparison> rows;
  RegisterMainWindow(work, options, rows);
  RegisterQueries(work, options, rows);
  RegisterAdditions(work, options, rows);
  return bench::RunAndReport(std::move(rows));
}
