// Several copies of the program on one register, each a process of its own: every copy writes,
// none loses another's change, each takes in what the others did.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ChildProcess.h"
#include "registry/EnterpriseList.h"
#include "registry/RegisterFile.h"
#include "support/TestFiles.h"

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string line = "names:";
  for (const auto& name : names) line += " " + name;
  return line;
}

ChildProcess StartCopy(const std::filesystem::path& path) {
  return ChildProcess::Exec({REGISTER_WORKER, "session", path.string()});
}

const std::string kBusy = std::string("add: ") + kRegisterBusyMessage;
const std::string kUndone = std::string("notice: ") + kRewriteUndoneMessage;
const std::string kUndoneElsewhere = std::string("notice: ") + kRewriteElsewhereUndoneMessage;

// One step of an interleaving: a copy (by its letter, or "person" for the test itself) is told
// a line and answers; the person's steps change the file behind every copy's back.
struct Step {
  char copy;
  std::string line;
  std::string answer;  // empty: the copy ends without answering (killed)
};

struct Interleaving {
  const char* what;
  std::vector<std::string> before;  // the register's names at the start
  bool secondName;                  // the file has a second name, so it is rewritten in place
  std::vector<Step> steps;
  std::vector<std::string> after;  // the register's names at the end
};

}  // namespace

// Each row: what each copy answers, the exact bytes of the file, and every copy's list equal to
// the file once it has followed it.
TEST(SharedRegister, InterleavedCopiesLoseNothing) {
  const Interleaving rows[] = {
      {"A appends while B has not caught up; C only follows",
       {"a", "b"},
       false,
       {{'A', "add c", "add: ok"},
        {'B', "add d", "add: ok"},
        {'B', "names", "names: a b c d"},  // B took in c before adding d
        {'A', "follow", "follow: appended"},
        {'C', "follow", "follow: appended"},
        {'C', "follow", "follow: unchanged"}},
       {"a", "b", "c", "d"}},
      {"B deletes the row above A's choice",
       {"a", "b", "c", "d"},
       false,
       {{'A', "choose 2", "choose: ok"},
        {'B', "choose 1", "choose: ok"},
        {'B', "delete", "delete: ok"},
        {'A', "delete", "delete: ok"},  // c, not d, which is at row 2 now
        {'C', "follow", "follow: updated"}},
       {"a", "d"}},
      {"A deletes what B deleted",
       {"a", "b", "c"},
       false,
       {{'A', "choose 1", "choose: ok"},
        {'B', "choose 1", "choose: ok"},
        {'B', "delete", "delete: ok"},
        {'A', "delete", "delete: gone"},
        {'A', "names", "names: a c"}},
       {"a", "c"}},
      {"A's choice among equal records: the second of two, after B deleted one of them",
       {"x", "y", "x", "x"},
       false,
       {{'A', "choose 2", "choose: ok"},
        {'B', "choose 0", "choose: ok"},
        {'B', "delete", "delete: ok"},
        {'A', "delete", "delete: ok"},  // the occurrence it chose still exists: one of two
        {'A', "names", "names: y x"}},
       {"y", "x"}},
      {"the file replaced by a person while the copies are open",
       {"a", "b"},
       false,
       {{'P', "replace p q", ""},
        {'A', "add c", "add: ok"},
        {'A', "names", "names: p q c"},
        {'A', "notice", "notice: "},
        {'B', "follow", "follow: reloaded"}},
       {"p", "q", "c"}},
      {"the file written over in place by a person, as many records as before",
       {"a", "b"},
       false,
       {{'B', "choose 1", "choose: ok"},
        {'P', "overwrite p q", ""},
        {'B', "delete", "delete: gone"},
        {'B', "add c", "add: ok"},
        {'B', "names", "names: p q c"},
        {'A', "follow", "follow: reloaded"}},
       {"p", "q", "c"}},
      {"a copy killed mid-rewrite; the next to take the lock rolls it back",
       {"a", "b", "c"},
       true,
       {{'A', "die-after 4000", "die-after: ok"},
        {'A', "choose 0", "choose: ok"},
        {'A', "delete", ""},
        {'B', "add d", "add: ok"},
        {'B', "notice", kUndoneElsewhere},
        {'C', "follow", "follow: reloaded"},
        {'R', "load", "load: ok"},
        {'R', "notice", kUndone},
        {'R', "quit", ""}},
       {"a", "b", "c", "d"}},
      {"a copy killed mid-rewrite starts again while another holds the lock: told at its first "
       "look under the lock, once",
       {"a", "b", "c"},
       true,
       {{'A', "die-after 4000", "die-after: ok"},
        {'A', "choose 0", "choose: ok"},
        {'A', "delete", ""},
        {'H', "hold", "hold: ok"},
        {'R', "load", "load: ok"},
        {'R', "notice", "notice: "},
        {'H', "release", "release: ok"},
        {'B', "add d", "add: ok"},
        {'B', "notice", kUndoneElsewhere},
        {'R', "follow", "follow: reloaded"},
        {'R', "notice", kUndone},
        {'R', "follow", "follow: unchanged"},
        {'R', "notice", "notice: "},
        {'R', "quit", ""}},
       {"a", "b", "c", "d"}},
      {"the lock held past the wait, then let go",
       {"a"},
       false,
       {{'H', "hold", "hold: ok"},
        {'A', "wait 300", "wait: ok"},
        {'A', "add b", kBusy},
        {'B', "follow", "follow: unchanged"},
        {'H', "release", "release: ok"},
        {'A', "add b", "add: ok"}},
       {"a", "b"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(NamedRecords(row.before)));
    if (row.secondName) std::filesystem::create_hard_link(path, folder / "second-name.clt");
    std::map<char, std::unique_ptr<ChildProcess>> copies;
    for (const char name : {'A', 'B', 'C', 'H'}) {
      copies[name] = std::make_unique<ChildProcess>(StartCopy(path));
      if (name != 'H') {
        EXPECT_EQ(copies[name]->Ask("load"), "load: ok");
      }
    }
    std::set<char> ended;
    for (const auto& step : row.steps) {
      SCOPED_TRACE(std::string(1, step.copy) + ": " + step.line);
      if (step.copy == 'P') {
        std::istringstream words(step.line);
        std::string how;
        words >> how;
        std::vector<std::string> names;
        for (std::string name; words >> name;) names.push_back(name);
        if (how == "replace") {
          WriteBytes(folder / "new.clt", FileOf(NamedRecords(names)));
          std::filesystem::rename(folder / "new.clt", path);
        } else {
          WriteBytes(path, FileOf(NamedRecords(names)));
        }
        continue;
      }
      // A copy not there yet starts now: the user of the copy that was killed starts it again.
      if (!copies.count(step.copy)) {
        copies[step.copy] = std::make_unique<ChildProcess>(StartCopy(path));
      }
      ChildProcess& copy = *copies[step.copy];
      if (step.answer.empty()) {
        copy.WriteLine(step.line);
        EXPECT_EQ(copy.ReadAll(), "");
        copy.Wait();
        ended.insert(step.copy);
      } else {
        EXPECT_EQ(copy.Ask(step.line), step.answer);
      }
    }
    EXPECT_EQ(ReadBytes(path), FileOf(NamedRecords(row.after)));
    for (auto& [name, copy] : copies) {
      if (name == 'H' || ended.count(name)) continue;
      SCOPED_TRACE(std::string("copy ") + name);
      copy->Ask("follow");
      EXPECT_EQ(copy->Ask("names"), Joined(row.after));
      copy->WriteLine("quit");
      copy->Wait();
    }
    std::vector<std::string> left{"in.clt"};
    if (row.secondName) left.push_back("second-name.clt");
    EXPECT_EQ(folder.Entries(), left);
  }
}

// Several copies add and delete at random at once for a while, and one is killed part of the
// way: every addition a copy reported is in the file exactly once unless a deletion was
// reported for it, and nothing else changed but the one change the killed copy was making.
TEST(SharedRegister, CopiesAddingAndDeletingAtOnceLoseNothing) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  std::vector<std::string> initial;
  for (int i = 0; i < 20; ++i) initial.push_back("init-" + std::to_string(i));
  WriteBytes(path, FileOf(NamedRecords(initial)));

  constexpr int kCopies = 4;
  std::vector<std::unique_ptr<ChildProcess>> copies;
  for (int i = 0; i < kCopies; ++i) {
    copies.push_back(std::make_unique<ChildProcess>(ChildProcess::Exec(
        {REGISTER_WORKER, "random", path.string(), std::to_string(1000 + i), "3000"})));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  copies[0]->Kill(SIGKILL);

  std::multiset<std::string> added(initial.begin(), initial.end());
  std::multiset<std::string> deleted;
  std::set<std::string> uncertain;  // what the killed copy was doing as it died
  for (int i = 0; i < kCopies; ++i) {
    std::istringstream output(copies[i]->ReadAll());
    copies[i]->Wait();
    std::string pending;
    for (std::string line; std::getline(output, line);) {
      const std::string what = line.substr(0, line.find(' '));
      const std::string name = line.substr(line.find(' ') + 1);
      if (what == "adding" || what == "deleting") {
        pending = name;
      } else if (what == "added" || what == "deleted" || what == "gone") {
        EXPECT_EQ(name, pending);
        if (what == "added") added.insert(name);
        if (what == "deleted") deleted.insert(name);
        pending.clear();
      } else {
        ADD_FAILURE() << line;
      }
    }
    if (i == 0 && !pending.empty()) uncertain.insert(pending);
  }
  EXPECT_GT(added.size() + deleted.size(), initial.size() + 20);
  std::multiset<std::string> expected;
  for (const auto& name : added) {
    if (!deleted.count(name)) expected.insert(name);
  }
  for (const auto& name : deleted) {
    // Each enterprise is deleted at most once, and only one that was there.
    EXPECT_EQ(deleted.count(name), 1u) << name;
    EXPECT_TRUE(added.count(name) || uncertain.count(name)) << name;
  }
  std::multiset<std::string> found;
  for (const auto& name : NamesInFile(path)) found.insert(name);
  // The killed copy's last change may or may not have been made.
  for (const auto& name : uncertain) {
    if (deleted.count(name)) continue;
    if (found.count(name) && !expected.count(name)) expected.insert(name);
    if (!found.count(name) && expected.count(name)) expected.erase(name);
  }
  EXPECT_EQ(found, expected);
  // A copy that starts now sees the register whole, with nothing left to roll back.
  ChildProcess later = StartCopy(path);
  EXPECT_EQ(later.Ask("load"), "load: ok");
  EXPECT_EQ(later.Ask("notice"), "notice: ");
}
