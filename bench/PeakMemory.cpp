// Peak memory of the program holding a register: reestron-peak-memory FILE starts the program's
// windows offscreen on FILE as its data file, waits for the first paint of the main table and
// prints the number of enterprises and the peak resident set size the kernel counted (VmHWM).
// With --query it then runs a query that finds nothing through the query dialog (the result
// window's own first showing), prints the peak after it, then runs the query "Частная", waits for
// the first paint of its results, and prints the number of matches and the peak after it.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/WindowSupport.h"
#include "registry/QueryRules.h"
#include "ui/CompletingComboBox.h"
#include "ui/ProgramWindows.h"
#include "ui/SummaryTableModel.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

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
  const bool query = argc == 3 && std::string(argv[2]) == "--query";
  if (argc != 2 && !query) {
    std::fprintf(stderr, "usage: reestron-peak-memory FILE [--query]\n");
    return 2;
  }
  MessageBoxCatcher boxes;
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
  if (query) {
    TForm6& dialog = *program.Windows().Form6;
    TForm5& results = *program.Windows().Form5;
    const auto run = [&] {
      bool painted = false;
      QTimer::singleShot(0, &results, [&] {
        painted = bench::ShowUntilPainted(results, *results.StringGrid1->viewport(),
                                          std::chrono::minutes(1));
        results.done(0);
      });
      dialog.Button1Click();
      if (!painted) std::fprintf(stderr, "reestron-peak-memory: the results were never painted\n");
      return painted;
    };
    dialog.ComboBox1->SetSelectedIndex(0);
    dialog.ComboBox1Change();
    dialog.Edit1->setText(QStringLiteral("Ъ#Ъ"));
    if (!run()) return 1;
    std::printf("warmed peak_kib %ld rss_kib %ld\n", StatusKib("VmHWM"), StatusKib("VmRSS"));
    dialog.ComboBox1->SetSelectedIndex(4);  // "Форма собственности"
    dialog.ComboBox1Change();               // its first value, "Частная"
    if (!run()) return 1;
    std::printf("matches %zu peak_kib %ld rss_kib %ld\n", results.ResultModel().DataRowCount(),
                StatusKib("VmHWM"), StatusKib("VmRSS"));
  }
  return boxes.Texts().isEmpty() ? 0 : 1;
}
