// A deletion at each place in the register, beside its floor:
//   Delete      DeleteEnterprise of the first, the middle, the 1,000th from the end and the last
//               enterprise: found, the records after it moved down in the file under a journal
//               of them (the last: the file cut), the list told;
//   MoveFloor   the same bytes moved once with the plain system calls, in blocks of 8 MB
//               (pread, pwrite), the file cut by one record and forced to disk once.
// The deleted enterprise is added back after each deletion, untimed, so that every deletion meets
// a register of the size under test.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "registry/EnterpriseList.h"

namespace {

using bench::WorkFolder;

enum Spot { kFirst, kMiddle, kThousandthFromEnd, kLast };
constexpr const char* kPlaceNames[] = {"first", "middle", "1,000th from the end", "last"};

std::size_t IndexOf(Spot spot, std::size_t count) {
  switch (spot) {
    case kFirst:
      return 0;
    case kMiddle:
      return count / 2;
    case kThousandthFromEnd:
      return count >= 1000 ? count - 1000 : 0;
    case kLast:
      break;
  }
  return count - 1;
}

// One copy of each register for the deletions and one for the floor, made once: a copy of a
// million enterprises is 2.8 GB.
std::filesystem::path CopyOnce(WorkFolder& work, std::int64_t count, const std::string& name) {
  static std::map<std::pair<std::int64_t, std::string>, std::filesystem::path> copies;
  auto& copy = copies[{count, name}];
  if (copy.empty()) copy = work.CopyOfRegister(count, std::to_string(count) + '-' + name);
  return copy;
}

void Delete(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::size_t index = IndexOf(static_cast<Spot>(state.range(1)), count);
  EnterpriseList list(CopyOnce(work, state.range(0), "delete.clt"));
  list.LoadAll();
  for (auto _ : state) {
    state.PauseTiming();
    const EnterpriseList::EnterpriseIdentity which = list.IdentityAt(index);
    bench::SettleDisk();
    state.ResumeTiming();
    const bool deleted = list.DeleteEnterprise(which);
    state.PauseTiming();
    list.AddEnterprise(which.Record);  // back to the size under test; not timed
    state.ResumeTiming();
    if (!deleted) {
      state.SkipWithError("nothing was deleted");
      break;
    }
  }
}

void MoveFloor(benchmark::State& state, WorkFolder& work) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::size_t index = IndexOf(static_cast<Spot>(state.range(1)), count);
  const auto path = CopyOnce(work, state.range(0), "floor.clt");
  const int file = ::open(path.c_str(), O_RDWR);
  if (file < 0) {
    state.SkipWithError("the copy does not open");
    return;
  }
  constexpr std::size_t kBlock = 8 << 20;
  auto buffer = std::make_unique<char[]>(kBlock);
  const off_t size = static_cast<off_t>(count * kEnterpriseRecordSize);
  const off_t record = kEnterpriseRecordSize;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    bench::SettleDisk();
    state.ResumeTiming();
    for (off_t at = static_cast<off_t>(index) * record; at < size - record && !failed;) {
      const auto wanted = static_cast<std::size_t>(std::min<off_t>(kBlock, size - record - at));
      const ssize_t got = ::pread(file, buffer.get(), wanted, at + record);
      failed =
          got != static_cast<ssize_t>(wanted) || ::pwrite(file, buffer.get(), wanted, at) != got;
      at += got;
    }
    failed = failed || ::ftruncate(file, size - record) != 0 || ::fdatasync(file) != 0;
    state.PauseTiming();
    failed = failed || ::ftruncate(file, size) != 0;  // back to the size under test; not timed
    state.ResumeTiming();
    if (failed) {
      state.SkipWithError("a plain read or write failed");
      break;
    }
  }
  ::close(file);
}

}  // namespace

int main(int argc, char* argv[]) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  WorkFolder work(options.WorkBase, options.Registers);
  std::vector<bench::Comparison> rows;
  for (const std::int64_t size : options.Sizes) {
    for (const Spot place : {kFirst, kMiddle, kThousandthFromEnd, kLast}) {
      using Function = void (*)(benchmark::State&, WorkFolder&);
      const std::pair<const char*, Function> pair[] = {{"Delete", Delete},
                                                       {"MoveFloor", MoveFloor}};
      for (const auto& [name, function] : pair) {
        benchmark::RegisterBenchmark(name, function, std::ref(work))
            ->Args({size, place})
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
      const std::string args = '/' + std::to_string(size) + '/' + std::to_string(place);
      rows.push_back({std::string("Delete the ") + kPlaceNames[place],
                      "Delete" + args,
                      "MoveFloor" + args,
                      size,
                      {},
                      {}});
    }
  }
  return bench::RunAndReport(std::move(rows));
}
