// The register's data paths at scale, each beside the limit the machine sets for it:
//   LoadAll           beside reading the file's bytes into memory with one plain read loop;
//   SaveAll           beside writing the same bytes to a new file, forced to disk and renamed;
//   AddEnterprise     (an enterprise appended, then the save) beside that same write;
//   RemoveEnterprise  (the middle enterprise dropped, then the save) beside that same write.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/RegisterGenerator.h"
#include "registry/EnterpriseList.h"

namespace {

using bench::WorkFolder;

// An enterprise that is not in any generated register.
EnterpriseRecord NewcomerRecord() { return RegisterGenerator(7).Next(); }

// Times reading the file into a fresh buffer; freeing it is not part of the read.
void ReadFile(benchmark::State& state, WorkFolder& work) {
  const auto& path = work.Register(state.range(0));
  bench::ReadWholeFile(path);  // the file comes from the page cache for every variant alike
  for (auto _ : state) {
    bench::FileBytes bytes = bench::ReadWholeFile(path);
    benchmark::DoNotOptimize(bytes.Data.get());
    state.PauseTiming();
    bytes = {};
    state.ResumeTiming();
  }
}

void LoadAll(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& path = work.Register(state.range(0));
  bench::ReadWholeFile(path);
  std::optional<EnterpriseList> list;
  for (auto _ : state) {
    list.emplace(path);
    list->LoadAll();
    state.PauseTiming();
    if (list->Count() != count) state.SkipWithError("the register did not load in full");
    list.reset();
    state.ResumeTiming();
  }
}

// The same bytes the saves below write, through the plain system calls.
void WriteFile(benchmark::State& state, WorkFolder& work) {
  const bench::FileBytes bytes = bench::ReadWholeFile(work.Register(state.range(0)));
  const auto target = work.Path() / "plain-write.clt";
  for (auto _ : state) bench::WriteFileDurably(target, bytes.Data.get(), bytes.Size);
}

void SaveAll(benchmark::State& state, WorkFolder& work) {
  EnterpriseList list(work.CopyOfRegister(state.range(0), "save.clt"));
  list.LoadAll();
  for (auto _ : state) list.SaveAll();
  if (std::filesystem::file_size(list.DataFile()) != list.Count() * kEnterpriseRecordSize) {
    state.SkipWithError("the saved file has the wrong size");
  }
}

void AddEnterprise(benchmark::State& state, WorkFolder& work) {
  EnterpriseList list(work.CopyOfRegister(state.range(0), "add.clt"));
  list.LoadAll();
  const EnterpriseRecord newcomer = NewcomerRecord();
  for (auto _ : state) {
    list.AddEnterprise(newcomer);
    state.PauseTiming();
    list.RemoveEnterprise(list.Count() - 1);  // back to the size under test
    state.ResumeTiming();
  }
}

void RemoveEnterprise(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  EnterpriseList list(work.CopyOfRegister(state.range(0), "remove.clt"));
  list.LoadAll();
  const EnterpriseRecord newcomer = NewcomerRecord();
  for (auto _ : state) {
    list.RemoveEnterprise(count / 2);
    list.SaveAll();
    state.PauseTiming();
    list.AddEnterprise(newcomer);  // back to the size under test; its save is not timed
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  WorkFolder work(options.WorkBase);

  using Function = void (*)(benchmark::State&, WorkFolder&);
  struct Operation {
    const char* Name;
    Function Run;
    const char* Baseline;
  };
  // Each operation right after its baseline, so that the two run close together.
  const std::vector<Operation> operations = {
      {"ReadFile", ReadFile, nullptr},
      {"LoadAll", LoadAll, "ReadFile"},
      {"WriteFile", WriteFile, nullptr},
      {"SaveAll", SaveAll, "WriteFile"},
      {"AddEnterprise", AddEnterprise, "WriteFile"},
      {"RemoveEnterprise", RemoveEnterprise, "WriteFile"},
  };

  std::vector<bench::Comparison> rows;
  for (const std::int64_t size : options.Sizes) {
    for (const Operation& operation : operations) {
      benchmark::RegisterBenchmark(operation.Name, operation.Run, std::ref(work))
          ->Arg(size)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      if (operation.Baseline) {
        const std::string suffix = "/" + std::to_string(size);
        rows.push_back(
            {operation.Name, operation.Name + suffix, operation.Baseline + suffix, size, {}});
      }
    }
  }
  return bench::RunAndReport(std::move(rows));
}
