// A process that adds and deletes enterprises is killed at random moments; after every kill (and
// the next start, which puts back a deletion it interrupted) the data file must be the whole
// register as it was before or after the step that was under way.
// An addition appends one record, so a kill in its middle may also leave the register before
// it followed by part of the new record, a fragment that loads ignore and the next write drops.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <thread>

#include "core/ChildProcess.h"
#include "core/ChurnPlan.h"
#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/TestFiles.h"

namespace {

std::vector<EnterpriseRecord> RecordsOf(const Bytes& bytes) {
  std::vector<EnterpriseRecord> records(bytes.size() / kEnterpriseRecordSize);
  if (!records.empty())
    std::memcpy(records.data(), bytes.data(), records.size() * kEnterpriseRecordSize);
  return records;
}

// The step a churning worker had under way when it was killed, replayed from its plan: the
// register before and after it.
struct KilledStep {
  std::size_t Begun = 0;
  ChurnPlan::Step Step;
  Bytes Before;
  Bytes After;
  int Status = 0;

  // Part of the appended record after the register before the step: what a kill in the middle of
  // an addition may leave.
  bool TornAppend(const Bytes& bytes) const {
    return Step.Add && bytes.size() > Before.size() && bytes.size() < After.size() &&
           std::equal(bytes.begin(), bytes.end(), After.begin());
  }
  bool Whole(const Bytes& bytes) const {
    return bytes == Before || bytes == After || TornAppend(bytes);
  }
};

// Waits a random time of up to `mostMicroseconds`.
std::function<void()> RandomMoment(std::mt19937& random, int mostMicroseconds) {
  return [&random, mostMicroseconds] {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, mostMicroseconds)(random)));
  };
}

// Starts a worker churning the register, kills it once `moment` returns (it begins after the
// worker has loaded the file and begun its steps), and replays its plan to the step under way.
// `runAs` goes before the worker's command (env, or setpriv and its options for another user).
KilledStep ChurnAndKill(const std::filesystem::path& path, std::mt19937& random,
                        const std::function<void()>& moment,
                        const std::vector<std::string>& runAs = {},
                        const std::string& worker = REGISTER_WORKER) {
  const Bytes before = ReadBytes(path);
  const std::uint32_t seed = random();
  std::vector<std::string> command = runAs;
  command.insert(command.end(), {worker, "churn", path.string(), std::to_string(seed)});
  ChildProcess churning = ChildProcess::Exec(command);
  EXPECT_EQ(churning.ReadLine(), std::optional<std::string>("0"));
  moment();
  churning.Kill(SIGKILL);
  KilledStep killed;
  while (auto line = churning.ReadLine()) killed.Begun = std::stoul(*line);
  killed.Status = churning.Wait();

  std::vector<EnterpriseRecord> records = RecordsOf(before);
  ChurnPlan plan(seed);
  for (std::size_t step = 0; step < killed.Begun; ++step) {
    ChurnPlan::Apply(plan.Next(records.size()), records);
  }
  killed.Before = FileOf(records);
  killed.Step = plan.Next(records.size());
  ChurnPlan::Apply(killed.Step, records);
  killed.After = FileOf(records);
  return killed;
}

TEST(KilledWhileSaving, DataFileIsAlwaysTheRegisterBeforeOrAfterTheStep) {
  constexpr int kRounds = 40;
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  // A register big enough that most of the worker's time goes into writing it.
  std::vector<EnterpriseRecord> initial;
  for (int i = 0; i < 300; ++i) initial.push_back(SampleRecord(u"Начало", i));
  WriteBytes(path, FileOf(initial));

  std::mt19937 random(20240611);
  int killedDuringAWrite = 0;
  int killedDuringAnAddition = 0;
  int tornAppends = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(FileSize(path) % kEnterpriseRecordSize, 0u);
    const KilledStep killed = ChurnAndKill(path, random, RandomMoment(random, 20000));
    ASSERT_EQ(SignalOf(killed.Status), SIGKILL)
        << "the worker ended by itself: exit " << ExitCodeOf(killed.Status);

    for (const auto& name : folder.Entries()) {
      if (IsTemporaryName(name, "in.clt")) ++killedDuringAWrite;
    }
    // A deletion moves records in place under a journal: the next start puts back what a kill
    // interrupted, and says so.
    ChildProcess start = ChildProcess::Exec({REGISTER_WORKER, "open", path.string()});
    start.ReadAll();
    start.Wait();
    const Bytes now = ReadBytes(path);
    const bool tornAppend = killed.TornAppend(now);
    EXPECT_TRUE(killed.Whole(now))
        << "step " << killed.Begun << ": " << now.size() << " bytes, expected "
        << killed.Before.size() << " or " << killed.After.size();
    if (tornAppend) ++tornAppends;
    if (now.size() % kEnterpriseRecordSize != 0 && !tornAppend) {
      ADD_FAILURE() << "a fragment after a step that was no addition";
    }
    // The next round's worker must begin from whole records, as its load does.
    if (tornAppend) {
      WriteBytes(path, Bytes(now.begin(),
                             now.begin() + static_cast<std::ptrdiff_t>(killed.Before.size())));
    }
    if (killed.Step.Add) ++killedDuringAnAddition;
  }
  // The leftover of a killed save is cleared by the next save, which writes the register.
  const Bytes last = ReadBytes(path);
  ChildProcess saver = ChildProcess::Exec({REGISTER_WORKER, "save", path.string()});
  EXPECT_EQ(saver.ReadAll(), "save: ok\n");
  EXPECT_EQ(ExitCodeOf(saver.Wait()), 0);
  EXPECT_EQ(ReadBytes(path), last);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  std::printf(
      "%d of %d kills landed while a new version was being written, %d during an "
      "addition, %d of them leaving part of its record\n",
      killedDuringAWrite, kRounds, killedDuringAnAddition, tornAppends);
}

// The entries of the folders whose names contain `part` (a folder that does not exist has
// none).
std::vector<std::string> NamesIn(const std::vector<std::filesystem::path>& folders,
                                 const std::string& part) {
  std::vector<std::string> names;
  for (const auto& folder : folders) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      if (name.find(part) != std::string::npos) names.push_back(name);
    }
  }
  return names;
}

// Why a register is rewritten in place, under a journal of its old bytes, rather than replaced
// by a new version.
struct InPlaceCause {
  const char* Name;
  bool SecondName;          // the file has a second name, which a new version would not keep
  bool OtherUsersFile;      // the file belongs to another user than the worker's, who may write it
  bool FolderTakesNoNames;  // the worker may not make new names in the file's folder
};

void PrintTo(const InPlaceCause& cause, std::ostream* out) { *out << cause.Name; }

// A register of 3000 enterprises in a folder of its own, a worker that churns it, and the user it
// runs as: the register's folder, its file and the worker's own state folder set up as the
// cause needs.
class RewriteInPlace : public ::testing::TestWithParam<InPlaceCause> {
 protected:
  void SetUp() override {
    const InPlaceCause& cause = GetParam();
    if (cause.OtherUsersFile && !root) {
      GTEST_SKIP() << "needs root, to give the register to another user than the worker's";
    }
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    std::filesystem::copy_file(REGISTER_WORKER, worker);
    std::filesystem::create_directory(data);
    // The state folder is the worker's own, closed to others: a folder others may write is no
    // private folder, and the worker's journals would go to the system's temporary space
    // instead, outside this test's folder.
    std::filesystem::create_directory(state);
    std::filesystem::permissions(state, std::filesystem::perms(0700));
    std::vector<EnterpriseRecord> initial;
    // Big enough that a kill at a random moment often lands inside the rewrite itself.
    for (int i = 0; i < 3000; ++i) initial.push_back(SampleRecord(u"Начало", i));
    WriteBytes(path, FileOf(initial));
    if (cause.SecondName) std::filesystem::create_hard_link(path, data / "second-name");
    std::filesystem::permissions(path, std::filesystem::perms(0666));
    if (cause.OtherUsersFile) {
      ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
    }
    // Root may make names in any folder: its worker runs as another user, for whom the folder
    // (root's) takes none. Anyone else's runs as themselves in a folder without write permission.
    const bool workerIsOtherUser = root && (cause.OtherUsersFile || cause.FolderTakesNoNames);
    if (workerIsOtherUser) {
      runAs.insert(runAs.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    }
    if (cause.OtherUsersFile) std::filesystem::permissions(data, std::filesystem::perms(0777));
    if (cause.FolderTakesNoNames && !root) {
      std::filesystem::permissions(data, std::filesystem::perms(0555));
    }
  }

  // The scratch folder is removed at the end: its folder takes names again first.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(data, std::filesystem::perms(0755), ignored);
  }

  std::vector<std::string> Journals() const { return NamesIn(copies, EndingOf(Sibling::Journal)); }

  // A moment to kill at: as soon as a journal is there (or after 20 seconds without one).
  std::function<void()> WhileAJournalIsThere() const {
    return [this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Journals().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
  }

  // The next start of the worker on the register: what it said.
  std::string Start() const {
    std::vector<std::string> open = runAs;
    open.insert(open.end(), {worker.string(), "open", path.string()});
    ChildProcess start = ChildProcess::Exec(open);
    const std::string told = start.ReadAll();
    start.Wait();
    return told;
  }

  // What the start after a kill must have found and done.
  void CheckTheStartAfter(const KilledStep& killed, bool journaled, const std::string& told) {
    const Bytes now = ReadBytes(path);
    EXPECT_TRUE(told.starts_with("load: ok\n")) << told;
    EXPECT_TRUE(killed.Whole(now)) << "step " << killed.Begun << ": torn; the start said " << told;
    EXPECT_EQ(told.find(kRewriteUndoneMessage) != std::string::npos, journaled)
        << "a journal " << (journaled ? "was" : "was not") << " left; the start said " << told;
    if (journaled) {
      EXPECT_EQ(now, killed.Before) << "a rewrite rolled back leaves the register before it";
    }
    if (GetParam().SecondName) {
      EXPECT_EQ(ReadBytes(data / "second-name"), now);
    }
    // Nothing the user could take for a backup, and no journal, is left.
    EXPECT_EQ(Journals(), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(copies, EndingOf(Sibling::Backup)), std::vector<std::string>{});
    // The next round begins from whole records, as the worker's load does.
    if (now.size() % kEnterpriseRecordSize != 0) {
      WriteBytes(path, Bytes(now.begin(),
                             now.begin() + static_cast<std::ptrdiff_t>(killed.Before.size())));
    }
  }

  const bool root = ::geteuid() == 0;
  ScratchFolder folder;
  const std::filesystem::path worker = folder / "register_worker";
  const std::filesystem::path data = folder / "data";
  const std::filesystem::path state = folder / "state";
  const std::filesystem::path path = data / "in.clt";
  std::vector<std::string> runAs{"env", "XDG_STATE_HOME=" + state.string()};
  // Where journals and backups go: beside the register, or the state folder's own.
  const std::vector<std::filesystem::path> copies{data, state / "reestron"};
};

// After a kill at any moment the next start shows the register before or after the step under
// way; exactly when the kill left a journal, the start has put the old bytes back from it and
// says so; no journal stays behind. Half the kills are aimed at a rewrite: they come as soon as
// its journal is there, so that the rollback itself is tried every time.
TEST_P(RewriteInPlace, KilledRewriteIsRolledBackAtTheNextStart) {
  constexpr int kRounds = 24;
  std::mt19937 random(20240612);
  int journaledKills = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool aimed = round % 2 == 1;
    const KilledStep killed =
        ChurnAndKill(path, random, aimed ? WhileAJournalIsThere() : RandomMoment(random, 60000),
                     runAs, worker.string());
    ASSERT_EQ(SignalOf(killed.Status), SIGKILL);
    // The worker is gone: the journal, if one is there, is what its kill left.
    const bool journaled = !Journals().empty();
    if (journaled) ++journaledKills;
    CheckTheStartAfter(killed, journaled, Start());
  }
  // The aimed kills find the journal in place nearly always; not one of them doing so means
  // the rewrite was never under a journal.
  EXPECT_GT(journaledKills, 0) << "no kill left a journal: the rollback was never tried";
  std::printf("%s: %d of %d kills left a journal, each rolled back at the next start\n",
              GetParam().Name, journaledKills, kRounds);
}

// Named by their values in ctest's list (PrintTo), not by their numbers.
INSTANTIATE_TEST_SUITE_P(KilledWhileSaving, RewriteInPlace,
                         ::testing::Values(InPlaceCause{"ASecondName", true, false, false},
                                           InPlaceCause{"AnotherUsersFile", false, true, false},
                                           InPlaceCause{"AFolderThatTakesNoNewNames", false, false,
                                                        true}));

}  // namespace
