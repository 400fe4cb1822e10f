// The register's data paths at scale, each beside the limit the machine sets for it:
//   LoadAll           beside reading the file's bytes into memory with one plain read loop, and
//                     beside the same loop into memory it already holds (the copy alone);
//   SaveAll           beside writing the same bytes to a new file, forced to disk and renamed;
//   LoadAll           also beside the floor of keeping the texts as bytes in one arena;
//   AddEnterprise     (an enterprise added, its record appended to the file) beside appending
//                     one record to the file with the plain system calls and forcing it to disk;
//   Query             of each kind, beside a plain scan for the same text over the same texts
//                     held in one contiguous buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"
#include "registry/EnterpriseList.h"
#include "registry/PackedEnterprises.h"
#include "registry/QueryRules.h"

namespace {

using bench::NewcomerRecord;
using bench::WorkFolder;

// Times reading the file into a fresh buffer, as a program that just started would get it;
// freeing it is not part of the read.
void ReadFile(benchmark::State& state, WorkFolder& work) {
  const auto& path = work.Register(state.range(0));
  bench::WarmUp(path);
  for (auto _ : state) {
    bench::FileBytes bytes = bench::ReadWholeFile(path);
    benchmark::DoNotOptimize(bytes.Data.get());
    state.PauseTiming();
    bytes = {};
    bench::ReleaseFreeMemory();
    state.ResumeTiming();
  }
}

// Times reading the file into the same buffer again and again: the copy alone.
void ReadFileReused(benchmark::State& state, WorkFolder& work) {
  const auto& path = work.Register(state.range(0));
  bench::FileBytes bytes = bench::ReadWholeFile(path);
  for (auto _ : state) {
    bench::ReadWholeFileInto(path, bytes);
    benchmark::DoNotOptimize(bytes.Data.get());
  }
}

// Every load starts on fresh memory, as the program's one load at start-up does.
void LoadAll(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& path = work.Register(state.range(0));
  bench::WarmUp(path);
  std::optional<EnterpriseList> list;
  for (auto _ : state) {
    list.emplace(path);
    list->LoadAll();
    state.PauseTiming();
    const bool complete = list->Count() == count;
    list.reset();
    bench::ReleaseFreeMemory();
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the register did not load in full");
      break;
    }
  }
}

// The floor of a load that keeps the texts as the file's bytes: the file read block by block, as
// the load reads it, and every text copied once into one arena of fresh memory, with where each
// enterprise's texts begin. Nothing is decoded and nothing allocated per text.
void ArenaLoad(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& path = work.Register(state.range(0));
  bench::WarmUp(path);
  constexpr std::size_t kBlock = 256;
  auto records = std::make_unique<EnterpriseRecord[]>(kBlock);
  for (auto _ : state) {
    // Room for the longest texts; memory they never reach is never touched.
    auto arena = std::make_unique_for_overwrite<char[]>(count * kTextFieldCount * kShortTextSize);
    std::vector<std::uint64_t> starts;
    starts.reserve(count);
    std::uint64_t end = 0;
    const std::size_t read = bench::ReadRecords(path, records.get(), kBlock, [&](std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        starts.push_back(end);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&records[i]);
        for (const std::size_t offset :
             {0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2564}) {
          const std::size_t length = bytes[offset] + 1u;
          std::memcpy(arena.get() + end, bytes + offset, length);
          end += length;
        }
      }
    });
    benchmark::DoNotOptimize(arena.get());
    state.PauseTiming();
    arena.reset();
    starts = {};
    bench::ReleaseFreeMemory();
    state.ResumeTiming();
    if (read != count) {
      state.SkipWithError("the register was not read in full");
      break;
    }
  }
}

// The same bytes the saves below write, through the plain system calls.
void WriteFile(benchmark::State& state, WorkFolder& work) {
  const bench::FileBytes bytes = bench::ReadWholeFile(work.Register(state.range(0)));
  const auto target = work.Path() / "plain-write.clt";
  for (auto _ : state) {
    state.PauseTiming();
    bench::SettleDisk();
    state.ResumeTiming();
    bench::WriteFileDurably(target, bytes.Data.get(), bytes.Size);
  }
}

void SaveAll(benchmark::State& state, WorkFolder& work) {
  EnterpriseList list(work.CopyOfRegister(state.range(0), "save.clt"));
  list.LoadAll();
  for (auto _ : state) {
    state.PauseTiming();
    bench::SettleDisk();
    state.ResumeTiming();
    list.SaveAll();
  }
  if (std::filesystem::file_size(list.DataFile()) != list.Count() * kEnterpriseRecordSize) {
    state.SkipWithError("the saved file has the wrong size");
  }
}

// Additions in a row after the load, as a user makes them: the register grows by one record an
// addition, and every addition meets the file exactly as this program last wrote it, so each one
// appends.
void AddEnterprise(benchmark::State& state, WorkFolder& work) {
  const auto path = work.AppendableCopyOfRegister(state.range(0), "append.clt");
  EnterpriseList list(path);
  list.LoadAll();
  const bench::FileStamp loaded = bench::StampOf(path);
  const EnterpriseRecord newcomer = NewcomerRecord();
  for (auto _ : state) {
    state.PauseTiming();
    bench::SettleDisk();
    state.ResumeTiming();
    list.AddEnterprise(newcomer);
  }
  if (!bench::OnlyAppended(path, loaded, state.iterations())) {
    state.SkipWithError("an addition rewrote the file instead of appending to it");
  }
}

// Registers loaded once for all the queries over them.
class LoadedRegisters final {
 public:
  explicit LoadedRegisters(WorkFolder& work) : m_work(work) {}
  const EnterpriseList& Get(std::int64_t count) {
    auto& list = m_lists[count];
    if (!list) {
      list = std::make_unique<EnterpriseList>(m_work.Register(count));
      list->LoadAll();
    }
    return *list;
  }

 private:
  WorkFolder& m_work;
  std::map<std::int64_t, std::unique_ptr<EnterpriseList>> m_lists;
};

// A search text for each kind, as a user would type or pick it, and how the table names it.
struct QueryCase {
  std::u16string_view Text;
  const char* Label;
};
constexpr QueryCase kQueryCases[] = {
    {u"Уральский", "Query 0, name contains \"Уральский\""},
    {u"ов", "Query 1, owner contains \"ов\""},
    {u"77", "Query 2, INN contains \"77\""},
    {u"315", "Query 3, OGRNIP contains \"315\""},
    {u"Частная", "Query 4, ownership \"Частная\""},
    {u"МЕТАЛЛУРГИЯ", "Query 5, industry \"МЕТАЛЛУРГИЯ\""},
    {u"Трубы", "Query 6, product contains \"Трубы\""},
};

// The matches of a query, in list order, as the query dialog lists them. Both sides write into
// a list that keeps its room from one run to the next, so that neither pays for fresh memory.
void RunQuery(const EnterpriseList& list, int kind, std::u16string_view text,
              std::vector<std::size_t>& matches) {
  matches.clear();
  ForEachMatch(list, kind, text, [&](std::size_t index) { matches.push_back(index); });
}

void Query(benchmark::State& state, LoadedRegisters& registers) {
  const int kind = static_cast<int>(state.range(0));
  const EnterpriseList& list = registers.Get(state.range(1));
  const std::u16string_view text = kQueryCases[kind].Text;
  std::vector<std::size_t> matches;
  std::vector<std::size_t> scanned;
  RunQuery(list, kind, text, matches);
  bench::ScanTexts(bench::CopyTexts(list, kind), text, scanned);
  if (matches != scanned) {
    state.SkipWithError("the query and the plain scan disagree");
    return;
  }
  for (auto _ : state) RunQuery(list, kind, text, matches);
  state.counters["matches"] = static_cast<double>(matches.size());
}

void PlainScan(benchmark::State& state, LoadedRegisters& registers) {
  const int kind = static_cast<int>(state.range(0));
  const bench::TextColumn column = bench::CopyTexts(registers.Get(state.range(1)), kind);
  const std::u16string_view text = kQueryCases[kind].Text;
  std::vector<std::size_t> matches;
  bench::ScanTexts(column, text, matches);
  for (auto _ : state) bench::ScanTexts(column, text, matches);
}

}  // namespace

int main(int argc, char* argv[]) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  WorkFolder work(options.WorkBase, options.Registers);

  using Function = void (*)(benchmark::State&, WorkFolder&);
  const std::vector<std::pair<const char*, Function>> benchmarks = {
      {"ReadFile", ReadFile}, {"ReadFileReused", ReadFileReused}, {"ArenaLoad", ArenaLoad},
      {"LoadAll", LoadAll},   {"AppendFile", bench::AppendFloor}, {"WriteFile", WriteFile},
      {"SaveAll", SaveAll},   {"AddEnterprise", AddEnterprise},
  };
  // The table's rows: operation, the benchmark measured, its baseline.
  struct Row {
    const char* Operation;
    const char* Measured;
    const char* Baseline;
  };
  const Row table[] = {
      {"LoadAll", "LoadAll", "ReadFile"},
      {"LoadAll (beside the copy alone)", "LoadAll", "ReadFileReused"},
      {"LoadAll (beside the arena floor)", "LoadAll", "ArenaLoad"},
      {"SaveAll", "SaveAll", "WriteFile"},
      {"AddEnterprise (beside the append floor)", "AddEnterprise", "AppendFile"},
  };

  LoadedRegisters registers(work);
  std::vector<bench::Comparison> rows;
  for (const std::int64_t size : options.Sizes) {
    // Each size's operations and baselines one after another, so that they run close together.
    for (const auto& [name, function] : benchmarks) {
      benchmark::RegisterBenchmark(name, function, std::ref(work))
          ->Arg(size)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
    const std::string suffix = '/' + std::to_string(size);
    for (const Row& row : table) {
      rows.push_back({row.Operation, row.Measured + suffix, row.Baseline + suffix, size, {}, {}});
    }
    for (int kind = 0; kind < static_cast<int>(std::size(kQueryCases)); ++kind) {
      for (const char* name : {"Query", "PlainScan"}) {
        benchmark::RegisterBenchmark(name, name[0] == 'Q' ? Query : PlainScan, std::ref(registers))
            ->Args({kind, size})
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
      const std::string args = '/' + std::to_string(kind) + suffix;
      rows.push_back({kQueryCases[kind].Label, "Query" + args, "PlainScan" + args, size, {}, {}});
    }
  }
  return bench::RunAndReport(std::move(rows));
}
