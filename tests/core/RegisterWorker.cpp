// A separate process that works on a data file for the tests that make real faults or share a
// register between copies: it runs as another user, is killed in the middle of its work, or
// plays one copy of the program beside others.
//
//   register_worker add FILE NAME    loads FILE, adds one enterprise; prints "load: ..." and
//                                    "add: ..." with "ok" or the error's text
//   register_worker churn FILE SEED  loads FILE, then adds and deletes enterprises as the seeded
//                                    plan says, until it is killed; prints each step's number
//                                    before the step begins
//   register_worker save FILE        loads FILE and saves it again
//   register_worker delete FILE      loads FILE, deletes its first enterprise and saves; prints
//                                    "load: ..." and "delete: ..."
//   register_worker open FILE        loads FILE as a start of the program does; prints
//                                    "load: ...", "count: N" and "notice: ..." (what the user
//                                    is told besides errors, empty when nothing)
//   register_worker session FILE     one copy of the program, told what to do line by line on
//                                    its standard input; answers each line with one line:
//       load | follow | notice       "load: ok", "follow: unchanged|appended|reloaded", ...
//       add NAME                     "add: ok" or the error's text
//       choose ROW                   remembers which enterprise row ROW (from 0) is
//       delete                       deletes the chosen enterprise: "delete: ok|gone|<error>"
//       names                        "names: A B C" (the list's names, in order)
//       wait MS                      changes wait at most MS milliseconds for the lock
//       die-after BYTES              the next rewrite in place ends the process after BYTES
//       hold | release               takes the register's lock as another program would, and
//                                    lets it go
//       quit
//   register_worker random FILE SEED MS   adds and deletes at random for MS milliseconds;
//                                    prints "adding NAME" or "deleting NAME" as a change
//                                    begins, and "added NAME", "deleted NAME" or "gone NAME" (its
//                                    choice was deleted elsewhere) once it is made

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "core/ChurnPlan.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/RegisterFile.h"
#include "support/DyingFileSystem.h"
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
      list.DeleteEnterprise(list.IdentityAt(next.Index));
    }
  }
  return 0;
}

std::u16string Wide(const std::string& text) {
  std::u16string wide;
  for (const char c : text) wide += static_cast<char16_t>(c);
  return wide;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (const char16_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Runs the work and answers "what: ok", or "what: " and the error's text.
template <typename Work>
void Answered(const std::string& what, Work&& work) {
  try {
    Answer(what + ": " + work());
  } catch (const std::exception& error) {
    Answer(what + ": " + error.what());
  }
}

int Session(const std::filesystem::path& file) {
  DyingFileSystem fs(file);
  EnterpriseList list(file, fs);
  std::optional<EnterpriseList::EnterpriseIdentity> chosen;
  FileSystem::Handle held = FileSystem::kNoHandle;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string command = line.substr(0, line.find(' '));
    const std::string argument =
        line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "quit") break;
    if (command == "load") {
      Answered("load", [&] {
        list.LoadAll();
        return std::string("ok");
      });
    } else if (command == "follow") {
      Answered("follow", [&] {
        switch (list.Follow()) {
          case EnterpriseList::Followed::Appended:
            return std::string("appended");
          case EnterpriseList::Followed::Updated:
            return std::string("updated");
          case EnterpriseList::Followed::Removed:
            return std::string("removed");
          case EnterpriseList::Followed::Reloaded:
            return std::string("reloaded");
          case EnterpriseList::Followed::Unchanged:
            break;
        }
        return std::string("unchanged");
      });
    } else if (command == "notice") {
      // Shown to the user, as the window does: an undone rewrite is told no more.
      const std::string notice = list.TakeNotice();
      if (!notice.empty()) list.NoticeShown();
      Answer("notice: " + notice);
    } else if (command == "add") {
      Answered("add", [&] {
        list.AddEnterprise(SampleRecord(Wide(argument)));
        return std::string("ok");
      });
    } else if (command == "choose") {
      Answered("choose", [&] {
        chosen = list.IdentityAt(std::stoul(argument));
        return std::string("ok");
      });
    } else if (command == "delete") {
      Answered("delete", [&] {
        if (!chosen) throw std::runtime_error("nothing chosen");
        return std::string(list.DeleteEnterprise(*chosen) ? "ok" : "gone");
      });
    } else if (command == "names") {
      std::string names = "names:";
      for (const auto& enterprise : list) names += " " + Narrow(enterprise.Name);
      Answer(names);
    } else if (command == "wait") {
      list.SetLockWait(std::chrono::milliseconds(std::stol(argument)));
      Answer("wait: ok");
    } else if (command == "die-after") {
      fs.DieAfter(std::stoul(argument));
      Answer("die-after: ok");
    } else if (command == "hold") {
      Answered("hold", [&] {
        FileSystem& system = SystemFileSystem();
        if (const int error = system.Open(file, FileSystem::OpenMode::ReadWrite, held, 0)) {
          return "open error " + std::to_string(error);
        }
        const int error = system.LockExclusive(held);
        return error == 0 ? std::string("ok") : "lock error " + std::to_string(error);
      });
    } else if (command == "release") {
      if (held != FileSystem::kNoHandle) SystemFileSystem().Close(held);
      held = FileSystem::kNoHandle;
      Answer("release: ok");
    } else {
      Answer("unknown: " + line);
    }
  }
  return 0;
}

// Adds and deletes at random for a while, as a busy user of one copy would, and says what it
// did: every change it reports is made.
int Random(const std::filesystem::path& file, std::uint32_t seed, long milliseconds) {
  EnterpriseList list(file);
  try {
    list.LoadAll();
  } catch (const IoError& error) {
    if (error.Code() != kIoFileNotFound) throw;
  }
  std::mt19937 random(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
    if (list.Count() == 0 || random() % 3 != 0) {
      const std::string name = std::to_string(seed) + "-" + std::to_string(step);
      Answer("adding " + name);
      list.AddEnterprise(SampleRecord(Wide(name)));
      Answer("added " + name);
    } else {
      const auto which = list.IdentityAt(random() % list.Count());
      const std::string name = Narrow(FromShortText(which.Record.Name));
      Answer("deleting " + name);
      Answer(list.DeleteEnterprise(which) ? "deleted " + name : "gone " + name);
    }
    if (random() % 4 == 0) list.Follow();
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
    if (command == "session" && argc == 3) return Session(argv[2]);
    if (command == "random" && argc == 5) {
      return Random(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                    std::strtol(argv[4], nullptr, 10));
    }
    if (command == "churn" && argc == 4) {
      return Churn(list, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (command == "delete" && argc == 3) {
      if (!Report("load", [&] { list.LoadAll(); })) return 1;
      return Report("delete",
                    [&] {
                      if (!list.DeleteEnterprise(list.IdentityAt(0))) {
                        throw std::runtime_error(kEnterpriseGoneMessage);
                      }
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
