// The main window at scale, created offscreen until the first paint of its table, with a
// generated register beside the same with an empty one; and how long after the end of the load
// that first paint comes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/WindowSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;

void MainWindow(benchmark::State& state, bench::WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& path = work.Register(state.range(0));
  bench::ReadWholeFile(path);
  bench::ClosingClockFileSystem fs;
  bench::MessageBoxRecorder boxes;
  ProgramWindows windows;
  double afterLoad = 0;
  for (auto _ : state) {
    auto window = std::make_unique<TForm1>(windows, path, fs);
    if (!bench::ShowUntilPainted(*window, *window->StringGrid1->viewport(), 60s)) {
      state.SkipWithError("the table was never painted");
      break;
    }
    afterLoad += std::chrono::duration<double>(bench::Clock::now() - fs.LastClose()).count();
    state.PauseTiming();
    const bool complete = window->TableModel().DataRowCount() == count && boxes.Texts().isEmpty();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the register did not load in full");
      break;
    }
  }
  state.counters["after_load"] = benchmark::Counter(afterLoad, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bench::Options options = bench::ParseOptions(argc, argv);
  bench::WorkFolder work(options.WorkBase);

  auto* family = benchmark::RegisterBenchmark("MainWindow", MainWindow, std::ref(work))
                     ->Arg(0)
                     ->UseRealTime()
                     ->Unit(benchmark::kMillisecond);
  std::vector<bench::Comparison> rows;
  for (const std::int64_t size : options.Sizes) {
    family->Arg(size);
    const std::string measured = "MainWindow/" + std::to_string(size);
    rows.push_back({"Main window to first paint", measured, "MainWindow/0", size, {}});
    rows.push_back(
        {"First paint after the load ends", measured, "MainWindow/0", size, "after_load"});
  }
  return bench::RunAndReport(std::move(rows));
}
