// How soon other copies of the program show a change: one process adds enterprises to a register
// one at a time, at random intervals, while the other copies, each a separate process with the
// main window on screen (offscreen), follow the file. For every addition and every other copy:
// the time from the addition's start (the writer about to take the register's lock and append)
// to the first paint of that copy's table after the new row joined it. Prints the median and
// the 99th percentile over all of them, for each number of copies. POSIX only.
//
//   reestron-bench-follow [--copies=2,8] [--changes=60] [--size=1000] [--work=DIR]
//   reestron-bench-follow --watch FILE CHANGES     (one following copy; started by the above)
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/WindowSupport.h"
#include "registry/EnterpriseList.h"
#include "samples/RegisterGenerator.h"
#include "ui/ProgramWindows.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: the same clock in every process

long long Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// One following copy: prints "rows microseconds" for each enterprise that joined its table, at
// the first paint that shows it, until it shows `until` enterprises (or a minute has passed).
int Watch(int argc, char* argv[], const std::filesystem::path& file, std::size_t until) {
  QApplication application(argc, argv);
  MessageBoxCatcher boxes;
  Program program(file);
  TForm1& window = program.MainWindow();
  if (!bench::ShowUntilPainted(window, *window.StringGrid1->viewport(), std::chrono::seconds(60))) {
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Notes every paint of the table that shows more rows than the last one did; no polling, so
  // that the copies leave the machine to each other.
  class PaintNotes final : public QObject {
   public:
    PaintNotes(TForm1& window, std::size_t until)
        : m_window(window), m_shown(window.TableModel().DataRowCount()), m_until(until) {
      window.StringGrid1->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint) return QObject::eventFilter(watched, event);
      const std::size_t rows = m_window.TableModel().DataRowCount();
      if (rows > m_shown) {
        // Additions that joined in one look show in the same paint.
        const long long now = Now();
        for (++m_shown; m_shown <= rows; ++m_shown) std::printf("%zu %lld\n", m_shown, now);
        m_shown = rows;
        std::fflush(stdout);
        if (rows >= m_until) QTimer::singleShot(0, [] { QCoreApplication::quit(); });
      }
      return QObject::eventFilter(watched, event);
    }

   private:
    TForm1& m_window;
    std::size_t m_shown;
    std::size_t m_until;
  };
  PaintNotes notes(window, until);
  QTimer::singleShot(std::chrono::minutes(1), [] { QCoreApplication::exit(2); });
  return QApplication::exec();
}

struct Watcher {
  pid_t Pid = -1;
  FILE* Output = nullptr;
};

Watcher StartWatcher(const char* self, const std::filesystem::path& file, std::size_t until) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    const std::string count = std::to_string(until);
    ::execl(self, self, "--watch", file.c_str(), count.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipeEnds[1]);
  return {pid, ::fdopen(pipeEnds[0], "r")};
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// One run: `copies` copies in all, one of them adding `changes` enterprises. Answers the delays
// in milliseconds, one for each addition and following copy.
std::vector<double> Run(const char* self, const std::filesystem::path& file, std::size_t size,
                        int copies, std::size_t changes) {
  std::filesystem::remove(file);
  {
    // The register's starting size written in one go, then the copies start on it.
    RegisterGenerator generator(20240601);
    FILE* out = std::fopen(file.c_str(), "wb");
    for (std::size_t i = 0; i < size; ++i) {
      const EnterpriseRecord record = generator.Next();
      std::fwrite(&record, sizeof record, 1, out);
    }
    std::fclose(out);
  }
  std::vector<Watcher> watchers;
  for (int i = 1; i < copies; ++i) watchers.push_back(StartWatcher(self, file, size + changes));
  char line[128];
  for (Watcher& watcher : watchers) {
    if (!std::fgets(line, sizeof line, watcher.Output)) std::exit(1);  // "ready"
  }

  EnterpriseList writer(file);
  writer.LoadAll();
  RegisterGenerator generator(7);
  SeededRandom random(11);
  std::vector<long long> started;
  for (std::size_t i = 0; i < changes; ++i) {
    // Apart enough that each addition is seen alone, at intervals unrelated to the once-a-second
    // look.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + random.Below(300)));
    started.push_back(Now());
    writer.AddEnterprise(generator.Next());
  }

  std::vector<double> delays;
  for (Watcher& watcher : watchers) {
    std::size_t rows = 0;
    long long at = 0;
    while (std::fscanf(watcher.Output, "%zu %lld", &rows, &at) == 2) {
      if (rows <= size || rows > size + changes) continue;
      delays.push_back(static_cast<double>(at - started[rows - size - 1]) / 1000.0);
    }
    std::fclose(watcher.Output);
    int status = 0;
    ::waitpid(watcher.Pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "a following copy ended with status %d\n", status);
    }
  }
  return delays;
}

std::vector<int> NumberList(const std::string& text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    numbers.push_back(std::atoi(text.substr(start, comma - start).c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return numbers;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::string(argv[1]) == "--watch") {
    return Watch(argc, argv, argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  std::vector<int> copies{2, 8};
  std::size_t changes = 60;
  std::size_t size = 1000;
  std::filesystem::path work = std::filesystem::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](const char* name) {
      return argument.rfind(name, 0) == 0 ? argument.substr(std::string(name).size())
                                          : std::string();
    };
    if (!value("--copies=").empty()) copies = NumberList(value("--copies="));
    if (!value("--changes=").empty()) changes = std::stoul(value("--changes="));
    if (!value("--size=").empty()) size = std::stoul(value("--size="));
    if (!value("--work=").empty()) work = value("--work=");
  }
  const std::filesystem::path file = work / "follow.clt";
  std::printf("| copies | enterprises | additions seen | median | 99th percentile | slowest |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|\n");
  for (const int count : copies) {
    const std::vector<double> delays = Run(argv[0], file, size, count, changes);
    if (delays.empty()) {
      std::printf("| %d | %zu | 0 | | | |\n", count, size);
      continue;
    }
    std::printf("| %d | %zu | %zu | %.0f ms | %.0f ms | %.0f ms |\n", count, size, delays.size(),
                Percentile(delays, 0.5), Percentile(delays, 0.99),
                *std::max_element(delays.begin(), delays.end()));
    std::fflush(stdout);
  }
  std::filesystem::remove(file);
  return 0;
}
