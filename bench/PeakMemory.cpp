// Peak memory of the program holding a register: reestron-peak-memory FILE starts the program's
// windows offscreen on FILE as its data file, waits for the first paint of the main table and
// prints the number of enterprises and the peak resident set size the kernel counted (VmHWM).
#include <QApplication>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/WindowSupport.h"
#include "ui/ProgramWindows.h"
#include "ui/Unit1.h"

namespace {

// A field of /proc/self/status in KiB, or -1.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: reestron-peak-memory FILE\n");
    return 2;
  }
  bench::MessageBoxRecorder boxes;
  Program program(argv[1]);
  TForm1& window = program.MainWindow();
  if (!bench::ShowUntilPainted(window, *window.StringGrid1->viewport(), std::chrono::minutes(1))) {
    std::fprintf(stderr, "reestron-peak-memory: the table was never painted\n");
    return 1;
  }
  for (const QString& text : boxes.Texts()) {
    std::fprintf(stderr, "reestron-peak-memory: %s\n", qUtf8Printable(text));
  }
  std::printf("enterprises %zu peak_kib %ld rss_kib %ld\n", window.Enterprises().Count(),
              StatusKib("VmHWM"), StatusKib("VmRSS"));
  return boxes.Texts().isEmpty() ? 0 : 1;
}
