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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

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

// One copy of the program told what to do line by line: its register and what it holds between
// lines.
struct Copy {
  explicit Copy(const std::filesystem::path& path) : file(path), fs(path), list(path, fs) {}
  std::filesystem::path file;
  DyingFileSystem fs;
  EnterpriseList list;
  std::optional<EnterpriseList::EnterpriseIdentity> chosen;
  FileSystem::Handle held = FileSystem::kNoHandle;
};

std::string Followed(EnterpriseList::Followed followed) {
  switch (followed) {
    case EnterpriseList::Followed::Appended:
      return "appended";
    case EnterpriseList::Followed::Updated:
      return "updated";
    case EnterpriseList::Followed::Removed:
      return "removed";
    case EnterpriseList::Followed::Reloaded:
      return "reloaded";
    case EnterpriseList::Followed::Unchanged:
      break;
  }
  return "unchanged";
}

// Takes the register's lock as another program would.
std::string Hold(Copy& copy) {
  FileSystem& system = SystemFileSystem();
  if (const int error = system.Open(copy.file, FileSystem::OpenMode::ReadWrite, copy.held, 0)) {
    return "open error " + std::to_string(error);
  }
  const int error = system.LockExclusive(copy.held);
  return error == 0 ? std::string("ok") : "lock error " + std::to_string(error);
}

// Each command of a session and what it answers after "command: ".
using Command = std::string (*)(Copy& copy, const std::string& argument);
const std::pair<const char*, Command> kSessionCommands[] = {
    {"load",
     [](Copy& c, const std::string&) {
       c.list.LoadAll();
       return std::string("ok");
     }},
    {"follow", [](Copy& c, const std::string&) { return Followed(c.list.Follow()); }},
    {"notice",
     [](Copy& c, const std::string&) {
       // Shown to the user, as the window does: an undone rewrite is told no more.
       const std::string notice = c.list.TakeNotice();
       if (!notice.empty()) c.list.NoticeShown();
       return notice;
     }},
    {"add",
     [](Copy& c, const std::string& name) {
       c.list.AddEnterprise(SampleRecord(Wide(name)));
       return std::string("ok");
     }},
    {"choose",
     [](Copy& c, const std::string& row) {
       c.chosen = c.list.IdentityAt(std::stoul(row));
       return std::string("ok");
     }},
    {"delete",
     [](Copy& c, const std::string&) {
       if (!c.chosen) throw std::runtime_error("nothing chosen");
       return std::string(c.list.DeleteEnterprise(*c.chosen) ? "ok" : "gone");
     }},
    {"names",
     [](Copy& c, const std::string&) {
       std::string names;
       for (const auto& enterprise : c.list)
         names += (names.empty() ? "" : " ") + Narrow(enterprise.Name);
       return names;
     }},
    {"wait",
     [](Copy& c, const std::string& milliseconds) {
       c.list.SetLockWait(std::chrono::milliseconds(std::stol(milliseconds)));
       return std::string("ok");
     }},
    {"die-after",
     [](Copy& c, const std::string& bytes) {
       c.fs.DieAfter(std::stoul(bytes));
       return std::string("ok");
     }},
    {"hold", [](Copy& c, const std::string&) { return Hold(c); }},
    {"release",
     [](Copy& c, const std::string&) {
       if (c.held != FileSystem::kNoHandle) SystemFileSystem().Close(c.held);
       c.held = FileSystem::kNoHandle;
       return std::string("ok");
     }},
};

// Answers each line with "command: " and what the command answers or the error's text, until
// "quit" or the end of the input.
int Session(const std::filesystem::path& file) {
  Copy copy(file);
  for (std::string line; std::getline(std::cin, line);) {
    const std::string command = line.substr(0, line.find(' '));
    const std::string argument =
        line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "quit") break;
    const auto* found = std::find_if(std::begin(kSessionCommands), std::end(kSessionCommands),
                                     [&](const auto& entry) { return command == entry.first; });
    if (found == std::end(kSessionCommands)) {
      Answer("unknown: " + line);
      continue;
    }
    try {
      Answer(command + ": " + found->second(copy, argument));
    } catch (const std::exception& error) {
      Answer(command + ": " + error.what());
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
