// Several copies of the program on one register, measured:
//   additions per second with 1 and with 8 processes adding at once to one register (each its
//   own EnterpriseList, each addition under the register's lock, after taking in the others');
//   what taking in one record another copy appended costs: bytes read and time, at each size;
//   what following costs when nothing changed: calls to the file layer and time, at each size.
// Prints markdown tables. POSIX only: the copies are forked processes.
//
//   reestron-bench-shared [--sizes=1000,10000,100000] [--work=DIR] [--registers=DIR]
//                         [--seconds=5] [--copies=8]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "registry/EnterpriseList.h"
#include "tests/support/ForwardingFileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the calls that look at the file and the bytes read.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  std::size_t Looks = 0;  // status calls of a handle or a path
  std::size_t Opens = 0;
  std::size_t BytesRead = 0;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    ++Opens;
    return ForwardingFileSystem::Open(path, mode, handle, permissions);
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    const int error = ForwardingFileSystem::Read(handle, buffer, size, done);
    BytesRead += done;
    return error;
  }
  int GetStatus(Handle handle, Status& status) override {
    ++Looks;
    return ForwardingFileSystem::GetStatus(handle, status);
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    ++Looks;
    return ForwardingFileSystem::GetPathStatus(path, status);
  }
  void Reset() { Looks = Opens = BytesRead = 0; }
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Additions per second of `copies` processes adding at once for `seconds` to the register at
// `path`, each loaded first.
double AdditionsPerSecond(const std::filesystem::path& path, int copies, double seconds) {
  int ready[2];
  int go[2];
  int results[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(results) != 0) std::exit(1);
  std::vector<pid_t> children;
  for (int i = 0; i < copies; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      EnterpriseList list(path);
      list.LoadAll();
      const EnterpriseRecord newcomer = bench::NewcomerRecord();
      char byte = 0;
      if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(1);
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      long added = 0;
      while (Clock::now() < end) {
        list.AddEnterprise(newcomer);
        ++added;
      }
      if (::write(results[1], &added, sizeof added) != sizeof added) ::_exit(1);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  char byte = 0;
  for (int i = 0; i < copies; ++i) {
    if (::read(ready[0], &byte, 1) != 1) std::exit(1);
  }
  const auto start = Clock::now();
  for (int i = 0; i < copies; ++i) {
    if (::write(go[1], &byte, 1) != 1) std::exit(1);
  }
  long total = 0;
  for (int i = 0; i < copies; ++i) {
    long added = 0;
    if (::read(results[0], &added, sizeof added) != sizeof added) std::exit(1);
    total += added;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
  for (const int fd : {ready[0], ready[1], go[0], go[1], results[0], results[1]}) ::close(fd);
  const std::uint64_t records = std::filesystem::file_size(path) / kEnterpriseRecordSize;
  if (records == 0) std::exit(1);
  return static_cast<double>(total) / elapsed;
}

// Additions per second of `copies` copies adding at once to the largest register, beside one
// copy alone: a table.
void PrintAdditionRates(bench::WorkFolder& work, std::int64_t largest, int copies, double seconds) {
  std::printf("| copies adding at once | register | additions per second | beside one copy |\n");
  std::printf("|---:|---:|---:|---:|\n");
  double alone = 0;
  for (const int n : {1, copies}) {
    std::vector<double> rates;
    for (int run = 0; run < 3; ++run) {
      const auto path = work.CopyOfRegister(largest, "shared.clt");
      rates.push_back(AdditionsPerSecond(path, n, seconds));
    }
    const double rate = Median(rates);
    if (n == 1) alone = rate;
    std::printf("| %d | %lld | %.0f | %.2f |\n", n, static_cast<long long>(largest), rate,
                rate / alone);
  }
}

// What a copy that follows the register pays: the times (µs, one per run) and the file calls
// of the last run.
struct FollowingCosts {
  std::vector<double> caught;   // one record appended elsewhere
  std::vector<double> idle;     // nothing changed
  std::vector<double> removed;  // one record deleted elsewhere
  std::size_t removedBytes = 0;
  std::size_t caughtBytes = 0;
  std::size_t caughtCalls = 0;
  std::size_t idleLooks = 0;
  std::size_t idleBytes = 0;
};

// Microseconds since `start`.
double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

FollowingCosts MeasureFollowing(const std::filesystem::path& path) {
  CountingFileSystem fs;
  EnterpriseList follower(path, fs);
  follower.LoadAll();
  EnterpriseList writer(path);
  writer.LoadAll();
  const EnterpriseRecord newcomer = bench::NewcomerRecord();
  FollowingCosts costs;
  for (int run = 0; run < 51; ++run) {
    writer.AddEnterprise(newcomer);
    fs.Reset();
    auto start = Clock::now();
    if (follower.Follow() != EnterpriseList::Followed::Appended) std::exit(1);
    costs.caught.push_back(MicrosecondsSince(start));
    costs.caughtBytes = fs.BytesRead;
    costs.caughtCalls = fs.Looks + fs.Opens;
    fs.Reset();
    start = Clock::now();
    if (follower.Follow() != EnterpriseList::Followed::Unchanged) std::exit(1);
    costs.idle.push_back(MicrosecondsSince(start));
    costs.idleLooks = fs.Looks + fs.Opens;
    costs.idleBytes = fs.BytesRead;
    if (run % 5 == 0) {
      // A deletion in the middle of the register elsewhere: the follower removes that row.
      if (!writer.DeleteEnterprise(writer.IdentityAt(writer.Count() / 2))) std::exit(1);
      fs.Reset();
      start = Clock::now();
      if (follower.Follow() != EnterpriseList::Followed::Updated) std::exit(1);
      costs.removed.push_back(MicrosecondsSince(start));
      costs.removedBytes = fs.BytesRead;
    }
  }
  return costs;
}

void PrintFollowingCosts(bench::WorkFolder& work, const std::vector<std::int64_t>& sizes) {
  std::printf(
      "\n| register | caught up: one record appended elsewhere | bytes read | file "
      "calls | caught up: one record deleted elsewhere | bytes read | following, nothing "
      "changed | status calls | bytes read |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const std::int64_t size : sizes) {
    const FollowingCosts costs = MeasureFollowing(work.CopyOfRegister(size, "follow.clt"));
    std::printf("| %lld | %.0f µs | %zu | %zu | %.0f µs | %zu | %.1f µs | %zu | %zu |\n",
                static_cast<long long>(size), Median(costs.caught), costs.caughtBytes,
                costs.caughtCalls, Median(costs.removed), costs.removedBytes, Median(costs.idle),
                costs.idleLooks, costs.idleBytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  int copies = 8;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atof(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--copies=", 9) == 0) {
      copies = std::atoi(argv[i] + 9);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  const bench::Options options = bench::ParseOptions(restCount, rest.data());
  bench::WorkFolder work(options.WorkBase, options.Registers);
  PrintAdditionRates(work, options.Sizes.back(), copies, seconds);
  PrintFollowingCosts(work, options.Sizes);
  return 0;
}
