#pragma once
// What every benchmark program here shares: its own command-line options, a working folder with
// generated registers, the plain file loops that serve as baselines, and the reporter that prints
// each operation beside its baseline as one table.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/EnterpriseRecord.h"

class EnterpriseList;

namespace bench {

// The options besides Google Benchmark's own:
//   --sizes=1000,10000,100000   register sizes to measure
//   --work=DIR                  where to write data files (default: the temporary folder); use a
//                               folder on the disk the program keeps its register on
//   --registers=DIR             where generated registers are kept from one run to the next (a
//                               million enterprises take 2.8 GB and a while to write); by default
//                               they go with the work folder
struct Options {
  std::vector<std::int64_t> Sizes = {1000, 10000, 100000};
  std::filesystem::path WorkBase;
  std::filesystem::path Registers;
};

// Takes the options above out of argv; prints a message and exits on a bad one or on any other
// argument Google Benchmark did not take.
Options ParseOptions(int& argc, char** argv);

// A fresh folder under the work base, removed with its contents at exit, and the generated
// registers in it, one per size, written once.
class WorkFolder final {
 public:
  // Registers are kept in `registers` when it is given, else written in the work folder.
  explicit WorkFolder(const std::filesystem::path& base,
                      const std::filesystem::path& registers = {});
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& Path() const noexcept { return m_path; }
  // A data file of `count` generated enterprises; every size has its own, drawn from one seed.
  const std::filesystem::path& Register(std::int64_t count);
  // A private copy of that register under `name`, for benchmarks that change their file.
  std::filesystem::path CopyOfRegister(std::int64_t count, const std::string& name);
  // The same for benchmarks that only append to their file, which may share it: copied once per
  // size, and on every later call cut back to the register's own records, which spares the disk
  // a copy of gigabytes for each repetition.
  std::filesystem::path AppendableCopyOfRegister(std::int64_t count, const std::string& name);

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_kept;
  std::map<std::int64_t, std::filesystem::path> m_registers;
};

// The limit for reading: the whole file into a fresh buffer of its size with one plain read loop.
struct FileBytes {
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;
};
FileBytes ReadWholeFile(const std::filesystem::path& path);

// The same loop into a buffer that is already in memory, when it is large enough: the copy from
// the page cache alone, without the cost of fresh memory.
void ReadWholeFileInto(const std::filesystem::path& path, FileBytes& bytes);

// Reads the file through a small buffer, so that every benchmark finds it in the page cache.
void WarmUp(const std::filesystem::path& path);

// Waits until the disk has written everything: a save starts on a quiet disk, as it does when a
// user adds or deletes an enterprise, not in the wake of the one before.
void SettleDisk();

// Gives freed memory back to the system, so that the next allocations get fresh pages as they
// would in a program that just started.
void ReleaseFreeMemory();

// Reads the file's whole records into `records`, `capacity` at a time, with one plain read loop,
// handing each block's count to `block`; answers how many records were read.
std::size_t ReadRecords(const std::filesystem::path& path, void* records, std::size_t capacity,
                        const std::function<void(std::size_t)>& block);

// The limit for an addition: the bytes appended to the file and forced to disk.
void AppendDurably(const std::filesystem::path& target, const void* data, std::size_t size);

// An enterprise that is not in any generated register.
EnterpriseRecord NewcomerRecord();

// The floor of an addition as a benchmark of its own, for the register of the size given as its
// argument: one record appended to a copy of it and forced to disk, the copy cut back after each.
void AppendFloor(benchmark::State& state, WorkFolder& work);

// Which file a name gives, and how long it is. Additions that append leave the file the same one,
// a record longer each; a whole save puts a new file in its place or writes it anew at the
// register's size.
struct FileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint64_t Size = 0;
};
FileStamp StampOf(const std::filesystem::path& path);
// Whether the file at `path` is the one stamped, longer by exactly `records` appended records.
bool OnlyAppended(const std::filesystem::path& path, const FileStamp& before,
                  std::uint64_t records);

// The limit for saving: the bytes into a new file beside `target` with a plain loop of writes,
// forced to disk, renamed over `target`, and the rename made durable, as a save of the register
// does.
void WriteFileDurably(const std::filesystem::path& target, const char* data, std::size_t size);

// One row of the table: the median of `measured` beside the median of `baseline`. A counter name
// compares that counter of both instead of their times. A baseline made of two parts (an empty
// window and the scan behind its results) adds the median of `addedBaseline`.
struct Comparison {
  std::string Operation;  // as the table shows it
  std::string Measured;   // the benchmark's full name, "LoadAll/1000"
  std::string Baseline;
  std::int64_t Size = 0;
  std::string Counter;
  std::string AddedBaseline;
};

// The texts a query of `kind` searches, back to back in one UTF-16 buffer with where each one
// ends: the plain scan that a query is measured against.
struct TextColumn {
  std::u16string Texts;
  std::vector<std::size_t> Ends;
};
TextColumn CopyTexts(const EnterpriseList& list, int kind);
// The indices of the texts that contain `text`, in order, into `matches`.
void ScanTexts(const TextColumn& column, std::u16string_view text,
               std::vector<std::size_t>& matches);

// Collects every repetition and prints the table rows to stdout at the end, medians beside
// medians; progress goes to stderr. Errors are counted so that the program can fail.
class TableReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit TableReporter(std::vector<Comparison> rows) : m_rows(std::move(rows)) {}

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  int Errors() const noexcept { return m_errors; }
  int PrintedRows() const noexcept { return m_printed; }

 private:
  struct Samples {
    std::vector<double> Seconds;
    std::map<std::string, std::vector<double>> Counters;
  };
  // The median of the named counter, or of the time when counter is empty; negative when none.
  double Median(const std::string& benchmark, const std::string& counter) const;

  std::vector<Comparison> m_rows;
  std::map<std::string, Samples> m_samples;
  int m_errors = 0;
  int m_printed = 0;
};

// "1.27 s", "12.3 ms", "42.0 µs".
std::string FormatSeconds(double seconds);

// Runs the registered benchmarks and prints the table; answers the program's exit code.
int RunAndReport(std::vector<Comparison> rows);

}  // namespace bench
