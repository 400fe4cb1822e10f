/*
 * Turns command-line options into settings, prepares generated registers on disk, runs plain
 * system-call loops as baselines, and reduces the benchmark runs to a table of medians.
 * ParseOptions comes first, because it hands Google Benchmark its flags; a WorkFolder is then
 * built from the result and supplies data files to the benchmarks. RunAndReport drives the rest:
 * TableReporter gathers samples as runs finish, and its Finalize pairs each measured median with
 * its baseline. System-call failures mostly surface as exceptions, which RunAndReport turns into
 * exit code 1.
 */
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "domain/CodePage.h"
#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/QueryRules.h"
#include "samples/RegisterGenerator.h"

namespace bench {
namespace {

// Every register is drawn from this seed, so that runs compare like with like.
constexpr std::uint64_t kRegisterSeed = 20240601;

// Ends the program with status 2, which sets a bad command line apart from the 1 of a failed run.
// std::exit does not unwind the stack, so call it before a WorkFolder exists, or the folder's
// destructor will not run.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "%s\n"
               "options besides Google Benchmark's (--benchmark_...):\n"
               "  --sizes=N[,N...]  register sizes to measure (default 1000,10000,100000)\n"
               "  --work=DIR        folder for the data files (default: the temporary folder)\n"
               "  --registers=DIR   folder that keeps generated registers between runs\n",
               problem.c_str());
  std::exit(2);
}

std::vector<std::int64_t> ParseSizes(std::string_view text) {
  std::vector<std::int64_t> sizes;
  while (!text.empty()) {
    // Without a comma, find gives npos and min turns it into the text's length, so the last item
    // needs no special case.
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view item = text.substr(0, comma);
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
    // The whole item must be a number of at least 1: "10k" stops short of the end, "" gives no
    // number, and a value too large for 64 bits sets the error.
    if (error != std::errc() || end != item.data() + item.size() || size < 1) {
      Usage("bad size: " + std::string(item));
    }
    sizes.push_back(size);
    // Skips the item and its comma. The min matters for the last item, where comma + 1 would reach
    // past the end. "1000,10000" leaves "10000", then nothing; a trailing comma is accepted.
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  if (sizes.empty()) Usage("--sizes needs at least one size");
  return sizes;
}

// Call it straight after the call that failed, before anything else can change errno.
[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// The caller owns the descriptor and must close it. The mode counts only when the flags include
// O_CREAT.
int OpenOrThrow(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) ThrowErrno("cannot open", path);
  return fd;
}

// Takes a copy, so sorting leaves the caller's samples in the order they came. An odd count gives
// the middle value and an even one the mean of the middle two: 4, 1, 3, 2 gives 2.5. Empty input
// gives -1, which the reporter reads as "no measurement", since times are not negative.
double MedianOf(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

Options ParseOptions(int& argc, char** argv) {
  // Removes the flags the library knows from argv and lowers argc, so the loop below meets just
  // the remaining arguments and can reject what it does not recognise.
  benchmark::Initialize(&argc, argv);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--sizes=")) {
      options.Sizes = ParseSizes(argument.substr(8));
    } else if (argument.starts_with("--work=")) {
      options.WorkBase = std::string(argument.substr(7));
    } else if (argument.starts_with("--registers=")) {
      options.Registers = std::string(argument.substr(12));
    } else {
      Usage("unknown argument: " + std::string(argument));
    }
  }
  argc = 1;
  if (options.WorkBase.empty()) options.WorkBase = std::filesystem::temp_directory_path();
  return options;
}

WorkFolder::WorkFolder(const std::filesystem::path& base, const std::filesystem::path& registers)
    : m_kept(registers) {
  std::filesystem::create_directories(base);
  // mkdtemp replaces the six X's in place with a unique ending, so the pattern has to be a
  // writable string and holds the real path afterwards.
  std::string pattern = (base / "reestron-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ThrowErrno("cannot create a folder in", base);
  m_path = pattern;
}

WorkFolder::~WorkFolder() {
  // The error code overload keeps a failed removal from throwing out of a destructor, which would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

// Creates the file on the first request for a size and answers from the map afterwards. The
// reference stays valid while the WorkFolder lives, because a std::map does not move its entries
// when others are added.
const std::filesystem::path& WorkFolder::Register(std::int64_t count) {
  auto found = m_registers.find(count);
  if (found == m_registers.end()) {
    const std::string name =
        "register-" + std::to_string(count) + '-' + std::to_string(kRegisterSeed) + ".clt";
    std::filesystem::path path = m_path / name;
    if (m_kept.empty()) {
      WriteRegisterFile(path, static_cast<std::size_t>(count), kRegisterSeed);
    } else {
      // Kept under a name that says what it holds; written under another one first, so that an
      // interrupted run never leaves half a register behind to be reused.
      std::filesystem::create_directories(m_kept);
      path = m_kept / name;
      const std::uintmax_t size = static_cast<std::uintmax_t>(count) * kEnterpriseRecordSize;
      std::error_code error;
      // A missing file and one of another length are both written anew. Only the length is
      // compared; for the contents the name stands in, with its count and seed.
      if (std::filesystem::file_size(path, error) != size || error) {
        const std::filesystem::path partial = m_kept / (name + ".partial");
        WriteRegisterFile(partial, static_cast<std::size_t>(count), kRegisterSeed);
        // The partial file lies in the same folder, so the rename stays within one file system and
        // replaces the old file in a single step.
        std::filesystem::rename(partial, path);
      }
    }
    found = m_registers.emplace(count, path).first;
  }
  return found->second;
}

// The name does not include the size, so a later call with the same name overwrites the earlier
// copy, whatever its count.
std::filesystem::path WorkFolder::CopyOfRegister(std::int64_t count, const std::string& name) {
  const std::filesystem::path copy = m_path / name;
  std::filesystem::copy_file(Register(count), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

std::filesystem::path WorkFolder::AppendableCopyOfRegister(std::int64_t count,
                                                           const std::string& name) {
  // The count in the name gives each size its own file, so that cutting back one size never
  // touches another's.
  const std::filesystem::path copy = m_path / (std::to_string(count) + '-' + name);
  const std::uintmax_t size = static_cast<std::uintmax_t>(count) * kEnterpriseRecordSize;
  std::error_code error;
  // A copy at least as long as the register still starts with the register's records, provided its
  // users only append. After 5 additions to 1000 records, the resize drops the last 5. A missing
  // file sets the error and leads to a full copy.
  if (std::filesystem::file_size(copy, error) >= size && !error) {
    std::filesystem::resize_file(copy, size);
  } else {
    std::filesystem::copy_file(Register(count), copy,
                               std::filesystem::copy_options::overwrite_existing);
  }
  return copy;
}

FileBytes ReadWholeFile(const std::filesystem::path& path) {
  FileBytes bytes;
  ReadWholeFileInto(path, bytes);
  return bytes;
}

void ReadWholeFileInto(const std::filesystem::path& path, FileBytes& bytes) {
  const int fd = OpenOrThrow(path, O_RDONLY);
  struct stat status {};
  if (::fstat(fd, &status) != 0) ThrowErrno("cannot examine", path);
  const auto size = static_cast<std::size_t>(status.st_size);
  // Size is the length of the last file read and the only capacity known here, so a longer file
  // gets a new buffer. Plain new char[] leaves the memory unset, which keeps a clearing pass out
  // of the measured read.
  if (!bytes.Data || bytes.Size < size) bytes.Data.reset(new char[size]);
  bytes.Size = size;
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t done = ::read(fd, bytes.Data.get() + filled, size - filled);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ThrowErrno("cannot read", path);
    filled += static_cast<std::size_t>(done);
  }
  ::close(fd);
}

std::size_t ReadRecords(const std::filesystem::path& path, void* records, std::size_t capacity,
                        const std::function<void(std::size_t)>& block) {
  const int fd = OpenOrThrow(path, O_RDONLY);
  char* const bytes = static_cast<char*>(records);
  // The capacity must be at least 1: with 0 no round could fall short, and the outer loop would
  // not end.
  const std::size_t wanted = capacity * kEnterpriseRecordSize;
  std::size_t total = 0;
  for (;;) {
    std::size_t filled = 0;
    // A read may return less than asked, so the block is filled up before it is handed on. Only
    // the end of the file leaves it short, and that ends the outer loop.
    while (filled < wanted) {
      const ssize_t done = ::read(fd, bytes + filled, wanted - filled);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) ThrowErrno("cannot read", path);
      if (done == 0) break;
      filled += static_cast<std::size_t>(done);
    }
    const std::size_t whole = filled / kEnterpriseRecordSize;
    // The next round overwrites the buffer, so the callback must finish with the records before it
    // returns. With a capacity of 256, a file of 1000 records gives blocks of 256, 256, 256 and
    // 232. Bytes of an incomplete last record are not counted.
    if (whole > 0) block(whole);
    total += whole;
    if (filled < wanted) break;
  }
  ::close(fd);
  return total;
}

void AppendDurably(const std::filesystem::path& target, const void* data, std::size_t size) {
  // Without O_CREAT the target must already exist.
  const int fd = OpenOrThrow(target, O_WRONLY | O_APPEND);
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t done = ::write(fd, bytes + written, size - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ThrowErrno("cannot write", target);
    written += static_cast<std::size_t>(done);
  }
  // fdatasync also writes the metadata needed to read the data back, here the new file length, but
  // may leave out the timestamps.
  if (::fdatasync(fd) != 0) ThrowErrno("cannot flush", target);
  if (::close(fd) != 0) ThrowErrno("cannot close", target);
}

EnterpriseRecord NewcomerRecord() { return RegisterGenerator(7).Next(); }

void AppendFloor(benchmark::State& state, WorkFolder& work) {
  const auto target = work.AppendableCopyOfRegister(state.range(0), "append.clt");
  const EnterpriseRecord newcomer = NewcomerRecord();
  // Taken before the first append, as the length each iteration returns to. Every append therefore
  // meets a register of the same size, and both the cut and the disk settling stay outside the
  // timing.
  const auto size = std::filesystem::file_size(target);
  for (auto _ : state) {
    state.PauseTiming();
    SettleDisk();
    state.ResumeTiming();
    AppendDurably(target, &newcomer, sizeof newcomer);
    state.PauseTiming();
    std::filesystem::resize_file(target, size);
    state.ResumeTiming();
  }
}

FileStamp StampOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) ThrowErrno("cannot examine", path);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

// Device and inode together identify the file, so a new file renamed into its place fails the
// first test. The exact length then catches additions that are missing or surplus.
bool OnlyAppended(const std::filesystem::path& path, const FileStamp& before,
                  std::uint64_t records) {
  const FileStamp after = StampOf(path);
  return after.Device == before.Device && after.Inode == before.Inode &&
         after.Size == before.Size + records * kEnterpriseRecordSize;
}

void WarmUp(const std::filesystem::path& path) {
  const int fd = OpenOrThrow(path, O_RDONLY);
  std::vector<char> block(1 << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

void SettleDisk() { ::sync(); }

void ReleaseFreeMemory() { ::malloc_trim(0); }

void WriteFileDurably(const std::filesystem::path& target, const char* data, std::size_t size) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  const int fd = OpenOrThrow(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // In pieces: one write of a whole large register proved slower and less steady here than a
  // loop of writes of a few hundred records each, the size the register's save writes.
  constexpr std::size_t kPiece = 256 * kEnterpriseRecordSize;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t done = ::write(fd, data + written, std::min(kPiece, size - written));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ThrowErrno("cannot write", temporary);
    written += static_cast<std::size_t>(done);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete contents.
  if (::fsync(fd) != 0) ThrowErrno("cannot flush", temporary);
  if (::close(fd) != 0) ThrowErrno("cannot close", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowErrno("cannot rename", temporary);
  // The rename is a change to the folder, so the folder is synced as well. The target needs a
  // folder in its path, as an empty parent path cannot be opened.
  const int folder = OpenOrThrow(target.parent_path(), O_RDONLY | O_DIRECTORY);
  ::fsync(folder);
  ::close(folder);
}

// Picks the unit first, then the decimals that leave about three digits: 0.25 gives "250 ms" and
// 0.0123 gives "12.3 ms". A negative value means no measurement and prints as "-".
std::string FormatSeconds(double seconds) {
  if (seconds < 0) return "-";
  char text[32];
  const double ms = seconds * 1e3;
  const double us = seconds * 1e6;
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (ms >= 1) {
    std::snprintf(text, sizeof text, ms >= 100 ? "%.0f ms" : ms >= 10 ? "%.1f ms" : "%.2f ms", ms);
  } else {
    std::snprintf(text, sizeof text, us >= 100 ? "%.0f µs" : us >= 10 ? "%.1f µs" : "%.2f µs", us);
  }
  return text;
}

bool TableReporter::ReportContext(const Context& context) {
  // Goes to the error stream to keep the table alone on the output stream. Returning false would
  // stop the benchmarks from running.
  PrintBasicContext(&GetErrorStream(), context);
  return true;
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Skips the library's own aggregates over repetitions, which would otherwise count as further
    // samples in the medians.
    if (run.run_type != Run::RT_Iteration) continue;
    const std::string name = run.run_name.str();
    if (run.error_occurred) {
      ++m_errors;
      GetErrorStream() << name << ": " << run.error_message << '\n';
      continue;
    }
    // The accumulated time covers all iterations of the run: 0.5 s over 100 iterations is 5 ms
    // each.
    const double seconds = run.iterations > 0
                               ? run.real_accumulated_time / static_cast<double>(run.iterations)
                               : run.real_accumulated_time;
    // The key is built from name and arguments alone, as in "Query/0/1000", and must match the
    // names in the Comparison rows. The full run name can carry more, such as "/real_time" after
    // UseRealTime.
    Samples& samples = m_samples[run.run_name.function_name + "/" + run.run_name.args];
    samples.Seconds.push_back(seconds);
    for (const auto& [counter, value] : run.counters) {
      samples.Counters[counter].push_back(value.value);
    }
    GetErrorStream() << name << ": " << FormatSeconds(seconds) << " (" << run.iterations
                     << " iterations)\n";
  }
}

double TableReporter::Median(const std::string& benchmark, const std::string& counter) const {
  const auto found = m_samples.find(benchmark);
  if (found == m_samples.end()) return -1;
  if (counter.empty()) return MedianOf(found->second.Seconds);
  const auto values = found->second.Counters.find(counter);
  return values == found->second.Counters.end() ? -1 : MedianOf(values->second);
}

void TableReporter::Finalize() {
  std::ostream& out = GetOutputStream();
  for (const Comparison& row : m_rows) {
    const double measured = Median(row.Measured, row.Counter);
    double baseline = Median(row.Baseline, row.Counter);
    if (!row.AddedBaseline.empty()) {
      const double added = Median(row.AddedBaseline, row.Counter);
      // Half a baseline would flatter the ratio's other side, so if either part is missing the
      // whole baseline counts as missing.
      baseline = baseline < 0 || added < 0 ? -1 : baseline + added;
    }
    // A row without a measurement is left out, while one that lacks only its baseline is printed
    // with "-" for baseline and ratio.
    if (measured < 0) continue;  // filtered out
    ++m_printed;
    char ratio[32] = "-";
    if (baseline > 0) std::snprintf(ratio, sizeof ratio, "%.2f", measured / baseline);
    // Counter rows pass through FormatSeconds too, so a counter compared here has to hold seconds.
    // A measured 30 ms beside 20 ms gives the ratio 1.50.
    out << "| " << row.Operation << " | " << row.Size << " | " << FormatSeconds(measured) << " | "
        << FormatSeconds(baseline) << " | " << ratio << " |\n";
  }
  out.flush();
}

// Ends holds the running length after each text, so "ab" and "c" become "abc" with ends 2 and 3.
// An enterprise with an empty text still gets an entry, which keeps positions equal to list
// indices. The kind must be one that has a field.
TextColumn CopyTexts(const EnterpriseList& list, int kind) {
  // The field a kind searches, as the query rules name it.
  const TextField field = *QueryKinds.at(static_cast<std::size_t>(kind)).Field;
  TextColumn column;
  column.Ends.reserve(list.Count());
  for (std::size_t i = 0; i < list.Count(); ++i) {
    column.Texts += codepage::Decode(list.TextBytes(i, field));
    column.Ends.push_back(column.Texts.size());
  }
  return column;
}

void ScanTexts(const TextColumn& column, std::u16string_view text,
               std::vector<std::size_t>& matches) {
  matches.clear();
  const std::u16string_view all = column.Texts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < column.Ends.size(); ++i) {
    const std::size_t end = column.Ends[i];
    // Searches each text's own slice, so a match cannot run across a border: "bc" is not found in
    // "ab" followed by "c".
    if (all.substr(begin, end - begin).find(text) != std::u16string_view::npos) {
      matches.push_back(i);
    }
    begin = end;
  }
}

int RunAndReport(std::vector<Comparison> rows) {
  TableReporter reporter(std::move(rows));
  try {
    // The library calls the reporter's Finalize at the end of this run, so the error and row
    // counts below are complete once it returns.
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const std::exception& error) {
    std::cerr << "a benchmark failed: " << error.what() << '\n';
    return 1;
  }
  benchmark::Shutdown();
  if (reporter.Errors() > 0) {
    std::cerr << reporter.Errors() << " benchmark run(s) failed\n";
    return 1;
  }
  // Catches a filter that matches nothing, or only baselines, which would otherwise pass as
  // success with an empty table.
  if (reporter.PrintedRows() == 0) {
    std::cerr << "nothing was measured\n";
    return 1;
  }
  return 0;
}

}  // namespace bench
