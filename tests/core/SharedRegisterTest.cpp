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

// A session's answer to "names".
std::string Joined(const std::vector<std::string>& names) {
  std::string line = "names: ";
  for (const auto& name : names) line += (&name == &names.front() ? "" : " ") + name;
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
  const char* name;  // the row's name in the test's name
  const char* what;
  std::vector<std::string> before;  // the register's names at the start
  bool secondName;                  // the file has a second name, so it is rewritten in place
  std::vector<Step> steps;
  std::vector<std::string> after;  // the register's names at the end
};

void PrintTo(const Interleaving& row, std::ostream* out) { *out << row.what; }

const Interleaving kInterleavings[] = {
    {"AppendsWhileAnotherLags",
     "A appends while B has not caught up; C only follows",
     {"a", "b"},
     false,
     {{'A', "add c", "add: ok"},
      {'B', "add d", "add: ok"},
      {'B', "names", "names: a b c d"},  // B took in c before adding d
      {'A', "follow", "follow: appended"},
      {'C', "follow", "follow: appended"},
      {'C', "follow", "follow: unchanged"}},
     {"a", "b", "c", "d"}},
    {"DeletionAboveAnothersChoice",
     "B deletes the row above A's choice",
     {"a", "b", "c", "d"},
     false,
     {{'A', "choose 2", "choose: ok"},
      {'B', "choose 1", "choose: ok"},
      {'B', "delete", "delete: ok"},
      {'A', "delete", "delete: ok"},  // c, not d, which is at row 2 now
      {'C', "follow", "follow: updated"}},
     {"a", "d"}},
    {"DeletionOfWhatAnotherDeleted",
     "A deletes what B deleted",
     {"a", "b", "c"},
     false,
     {{'A', "choose 1", "choose: ok"},
      {'B', "choose 1", "choose: ok"},
      {'B', "delete", "delete: ok"},
      {'A', "delete", "delete: gone"},
      {'A', "names", "names: a c"}},
     {"a", "c"}},
    {"ChoiceAmongEqualRecords",
     "A's choice among equal records: the second of two, after B deleted one of them",
     {"x", "y", "x", "x"},
     false,
     {{'A', "choose 2", "choose: ok"},
      {'B', "choose 0", "choose: ok"},
      {'B', "delete", "delete: ok"},
      {'A', "delete", "delete: ok"},  // the occurrence it chose still exists: one of two
      {'A', "names", "names: y x"}},
     {"y", "x"}},
    {"FileReplacedByAPerson",
     "the file replaced by a person while the copies are open",
     {"a", "b"},
     false,
     {{'P', "replace p q", ""},
      {'A', "add c", "add: ok"},
      {'A', "names", "names: p q c"},
      {'A', "notice", "notice: "},
      {'B', "follow", "follow: reloaded"}},
     {"p", "q", "c"}},
    {"FileOverwrittenInPlaceByAPerson",
     "the file written over in place by a person, as many records as before",
     {"a", "b"},
     false,
     {{'B', "choose 1", "choose: ok"},
      {'P', "overwrite p q", ""},
      {'B', "delete", "delete: gone"},
      {'B', "add c", "add: ok"},
      {'B', "names", "names: p q c"},
      {'A', "follow", "follow: reloaded"}},
     {"p", "q", "c"}},
    {"CopyKilledMidRewrite",
     "a copy killed mid-rewrite; the next to take the lock rolls it back",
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
    {"CopyKilledMidRewriteStartsWhileLockHeld",
     "a copy killed mid-rewrite starts again while another holds the lock: told at its first "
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
    {"LockHeldPastTheWait",
     "the lock held past the wait, then let go",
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

// Copies A, B and C with the register loaded, and H, which only holds the lock; the steps of a
// row go to them in turn.
class InterleavedCopies : public ::testing::TestWithParam<Interleaving> {
 protected:
  void SetUp() override {
    WriteBytes(path, FileOf(NamedRecords(GetParam().before)));
    if (GetParam().secondName) {
      std::filesystem::create_hard_link(path, folder / "second-name.clt");
    }
    for (const char name : {'A', 'B', 'C', 'H'}) {
      copies[name] = std::make_unique<ChildProcess>(StartCopy(path));
      if (name != 'H') {
        EXPECT_EQ(copies[name]->Ask("load"), "load: ok");
      }
    }
  }

  // A person's step: the file replaced by a new one, or written over in place, behind every
  // copy's back.
  void PersonChangesTheFile(const std::string& line) {
    std::istringstream words(line);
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
  }

  void Take(const Step& step) {
    SCOPED_TRACE(std::string(1, step.copy) + ": " + step.line);
    if (step.copy == 'P') return PersonChangesTheFile(step.line);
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

  // Every copy still running follows the file to `after` and quits.
  void EveryCopyFollowsTo(const std::vector<std::string>& after) {
    for (auto& [name, copy] : copies) {
      if (name == 'H' || ended.count(name)) continue;
      SCOPED_TRACE(std::string("copy ") + name);
      copy->Ask("follow");
      EXPECT_EQ(copy->Ask("names"), Joined(after));
      copy->WriteLine("quit");
      copy->Wait();
    }
  }

  ScratchFolder folder;
  const std::filesystem::path path = folder / "in.clt";
  std::map<char, std::unique_ptr<ChildProcess>> copies;
  std::set<char> ended;  // copies that ended (killed or quit) during the steps
};

}  // namespace

// Each row: what each copy answers, the exact bytes of the file, and every copy's list equal to
// the file once it has followed it.
TEST_P(InterleavedCopies, LoseNothing) {
  const Interleaving& row = GetParam();
  SCOPED_TRACE(row.what);
  for (const auto& step : row.steps) Take(step);
  EXPECT_EQ(ReadBytes(path), FileOf(NamedRecords(row.after)));
  EveryCopyFollowsTo(row.after);
  std::vector<std::string> left{"in.clt"};
  if (row.secondName) left.push_back("second-name.clt");
  EXPECT_EQ(folder.Entries(), left);
}

INSTANTIATE_TEST_SUITE_P(SharedRegister, InterleavedCopies, ::testing::ValuesIn(kInterleavings),
                         [](const auto& row) { return std::string(row.param.name); });

namespace {

// What the copies that added and deleted at random reported, and what the killed one was doing
// as it died.
struct Reports {
  std::multiset<std::string> added;
  std::multiset<std::string> deleted;
  std::set<std::string> uncertain;
};

// Reads one copy's lines ("adding NAME" then "added NAME", ...) into the reports; answers the
// change it began and did not report made, if any.
std::string Read(const std::string& output, Reports& reports) {
  std::istringstream lines(output);
  std::string pending;
  for (std::string line; std::getline(lines, line);) {
    const std::string what = line.substr(0, line.find(' '));
    const std::string name = line.substr(line.find(' ') + 1);
    if (what == "adding" || what == "deleting") {
      pending = name;
    } else if (what == "added" || what == "deleted" || what == "gone") {
      EXPECT_EQ(name, pending);
      if (what == "added") reports.added.insert(name);
      if (what == "deleted") reports.deleted.insert(name);
      pending.clear();
    } else {
      ADD_FAILURE() << line;
    }
  }
  return pending;
}

// What the file must hold: every addition reported and no deletion reported for it; the killed
// copy's last change may or may not have been made, as `found` has it.
std::multiset<std::string> Expected(const Reports& reports,
                                    const std::multiset<std::string>& found) {
  std::multiset<std::string> expected;
  for (const auto& name : reports.added) {
    if (!reports.deleted.count(name)) expected.insert(name);
  }
  for (const auto& name : reports.deleted) {
    // Each enterprise is deleted at most once, and only one that was there.
    EXPECT_EQ(reports.deleted.count(name), 1u) << name;
    EXPECT_TRUE(reports.added.count(name) || reports.uncertain.count(name)) << name;
  }
  for (const auto& name : reports.uncertain) {
    if (reports.deleted.count(name)) continue;
    if (found.count(name) && !expected.count(name)) expected.insert(name);
    if (!found.count(name) && expected.count(name)) expected.erase(name);
  }
  return expected;
}

}  // namespace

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

  Reports reports;
  reports.added.insert(initial.begin(), initial.end());
  for (int i = 0; i < kCopies; ++i) {
    const std::string output = copies[i]->ReadAll();
    copies[i]->Wait();
    const std::string pending = Read(output, reports);
    if (i == 0 && !pending.empty()) reports.uncertain.insert(pending);
  }
  EXPECT_GT(reports.added.size() + reports.deleted.size(), initial.size() + 20);
  std::multiset<std::string> found;
  for (const auto& name : NamesInFile(path)) found.insert(name);
  EXPECT_EQ(found, Expected(reports, found));
  // A copy that starts now sees the register whole, with nothing left to roll back.
  ChildProcess later = StartCopy(path);
  EXPECT_EQ(later.Ask("load"), "load: ok");
  EXPECT_EQ(later.Ask("notice"), "notice: ");
}
