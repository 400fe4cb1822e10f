// A separate process that works on a data file for the tests that make real faults: it runs as
// another user, or is killed in the middle of its work.
//
//   register_worker add FILE NAME    loads FILE, adds one enterprise; prints "load: ..." and
//                                    "add: ..." with "ok" or the error's text
//   register_worker churn FILE SEED  loads FILE, then adds and deletes enterprises as the seeded
//                                    plan says, saving after each step, until it is killed;
//                                    prints each step's number before the step begins
//   register_worker save FILE        loads FILE and saves it again
//   register_worker delete FILE      loads FILE, deletes its first enterprise and saves; prints
//                                    "load: ..." and "delete: ..."
//   register_worker open FILE        loads FILE as a start of the program does; prints
//                                    "load: ...", "count: N" and "notice: ..." (what the user
//                                    is told besides errors, empty when nothing)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ChurnPlan.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "support/TestFiles.h"

namespace {

// Prints "what: ok" or "what: <error text>"; answers whether it went well.
template <typename Work>
bool Report(const char* what, Work&& work) {
  try {
    work();
    std::printf("%s: ok\n", what);
    return true;
  } catch (const std::exception& error) {
    std::printf("%s: %s\n", what, error.what());
    return false;
  }
}

int Churn(EnterpriseList& list, std::uint32_t seed) {
  try {
    list.LoadAll();
  } catch (const IoError& error) {
    if (error.Code() != kIoFileNotFound) throw;
  }
  ChurnPlan plan(seed);
  // Bounded so that a test that forgets to kill it still ends.
  for (std::size_t step = 0; step < 100000; ++step) {
    std::printf("%zu\n", step);
    std::fflush(stdout);
    const ChurnPlan::Step next = plan.Next(list.Count());
    if (next.Add) {
      list.AddEnterprise(next.Record);
    } else {
      list.RemoveEnterprise(next.Index);
      list.SaveAll();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: register_worker add|churn|save|delete FILE [NAME|SEED]\n");
    return 2;
  }
  const std::string command = argv[1];
  EnterpriseList list(argv[2]);
  try {
    if (command == "add" && argc == 4) {
      Report("load", [&] { list.LoadAll(); });
      std::u16string name;
      for (const char* c = argv[3]; *c; ++c) name += static_cast<char16_t>(*c);
      return Report("add", [&] { list.AddEnterprise(SampleRecord(name)); }) ? 0 : 1;
    }
    if (command == "churn" && argc == 4) {
      return Churn(list, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (command == "delete" && argc == 3) {
      if (!Report("load", [&] { list.LoadAll(); })) return 1;
      return Report("delete",
                    [&] {
                      list.RemoveEnterprise(0);
                      list.SaveAll();
                    })
                 ? 0
                 : 1;
    }
    if (command == "open" && argc == 3) {
      const bool loaded = Report("load", [&] { list.LoadAll(); });
      std::printf("count: %zu\nnotice: %s\n", list.Count(), list.TakeNotice().c_str());
      if (list.ReadOnly()) std::printf("read-only: %s\n", list.ReadOnlyReason().c_str());
      // Told, as the window tells it.
      list.NoticeShown();
      return loaded ? 0 : 1;
    }
    if (command == "save" && argc == 3) {
      list.LoadAll();
      return Report("save", [&] { list.SaveAll(); }) ? 0 : 1;
    }
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
