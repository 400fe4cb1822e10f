// A process that adds and deletes enterprises is killed at random moments; after every kill the
// data file must be the whole register as it was before or after the step that was under way.
// An addition appends one record, so a kill in its middle may also leave the register before
// it followed by part of the new record, a fragment that loads ignore and the next write drops.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "core/ChildProcess.h"
#include "core/ChurnPlan.h"
#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/RegisterFile.h"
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

// Starts a worker churning the register, kills it at a random moment up to `mostMicroseconds`
// after it has loaded the file and begun its steps, and replays its plan to the step under way.
// `runAs` goes before the worker's command (setpriv and its options, to run it as another user).
KilledStep ChurnAndKill(const std::filesystem::path& path, std::mt19937& random,
                        int mostMicroseconds, const std::vector<std::string>& runAs = {},
                        const std::string& worker = REGISTER_WORKER) {
  const Bytes before = ReadBytes(path);
  const std::uint32_t seed = random();
  std::vector<std::string> command = runAs;
  command.insert(command.end(), {worker, "churn", path.string(), std::to_string(seed)});
  ChildProcess churning = ChildProcess::Exec(command);
  EXPECT_EQ(churning.ReadLine(), std::optional<std::string>("0"));
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, mostMicroseconds)(random)));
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
    const KilledStep killed = ChurnAndKill(path, random, 20000);
    ASSERT_EQ(SignalOf(killed.Status), SIGKILL)
        << "the worker ended by itself: exit " << ExitCodeOf(killed.Status);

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
    for (const auto& name : folder.Entries()) {
      if (RegisterFile::IsTemporaryName(name, "in.clt")) ++killedDuringAWrite;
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

// A register is rewritten in place, under a journal of its old bytes, where a new version could
// not take its place: it has a second name, it belongs to another user, its folder takes no new
// names. After a kill at any moment the next start shows the register before or after the step
// under way, having put the old bytes back from the journal when the kill tore the rewrite, and
// says so; no journal stays behind.
TEST(KilledWhileSaving, RewriteInPlaceIsRolledBackAtTheNextStart) {
  struct Cause {
    const char* what;
    bool secondName;
    unsigned fileOwner;   // 0: root's, as the worker's
    unsigned folderMode;  // of the register's folder, root's
    bool asOtherUser;     // the worker runs as uid 65534
  };
  const Cause causes[] = {
      {"a second name", true, 0, 0755, false},
      {"another user's file", false, 1, 0777, true},
      {"a folder that takes no new names", false, 0, 0755, true},
  };
  for (const Cause& cause : causes) {
    SCOPED_TRACE(cause.what);
    if (cause.asOtherUser && ::geteuid() != 0) {
      std::printf("%s: skipped, needs root to run the worker as another user\n", cause.what);
      continue;
    }
    constexpr int kRounds = 25;
    ScratchFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    const auto worker = folder / "register_worker";
    std::filesystem::copy_file(REGISTER_WORKER, worker);
    const auto data = folder / "data";
    const auto state = folder / "state";
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(state);
    std::filesystem::permissions(state, std::filesystem::perms(0777));
    const auto path = data / "in.clt";
    std::vector<EnterpriseRecord> initial;
    // Big enough that a kill often lands inside the rewrite itself.
    for (int i = 0; i < 3000; ++i) initial.push_back(SampleRecord(u"Начало", i));
    WriteBytes(path, FileOf(initial));
    if (cause.secondName) std::filesystem::create_hard_link(path, data / "second-name");
    std::filesystem::permissions(path, std::filesystem::perms(0666));
    ASSERT_EQ(::chown(path.c_str(), cause.fileOwner, cause.fileOwner), 0);
    std::filesystem::permissions(data, std::filesystem::perms(cause.folderMode));
    std::vector<std::string> runAs{"env", "XDG_STATE_HOME=" + state.string()};
    if (cause.asOtherUser) {
      runAs.insert(runAs.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }

    std::mt19937 random(20240612);
    int rolledBack = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const KilledStep killed = ChurnAndKill(path, random, 60000, runAs, worker.string());
      ASSERT_EQ(SignalOf(killed.Status), SIGKILL);

      std::vector<std::string> open = runAs;
      open.insert(open.end(), {worker.string(), "open", path.string()});
      ChildProcess start = ChildProcess::Exec(open);
      const std::string told = start.ReadAll();
      start.Wait();
      const Bytes now = ReadBytes(path);
      const bool undone = told.find(kRewriteUndoneMessage) != std::string::npos;
      EXPECT_TRUE(killed.Whole(now))
          << "step " << killed.Begun << ": torn; the start said " << told;
      if (undone) {
        ++rolledBack;
        EXPECT_EQ(now, killed.Before) << "a change undone leaves the register before it";
      }
      EXPECT_TRUE(told.starts_with("load: ok\n")) << told;
      if (cause.secondName) {
        EXPECT_EQ(ReadBytes(data / "second-name"), now);
      }
      // Nothing the user could take for a backup, and no journal, is left.
      for (const auto& folderNow : {data, state / "reestron"}) {
        if (!std::filesystem::exists(folderNow)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folderNow)) {
          const std::string name = entry.path().filename().string();
          EXPECT_EQ(name.find(".journal"), std::string::npos) << name;
          EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
        }
      }
      // The next round begins from whole records, as the worker's load does.
      if (now.size() % kEnterpriseRecordSize != 0) {
        WriteBytes(path, Bytes(now.begin(),
                               now.begin() + static_cast<std::ptrdiff_t>(killed.Before.size())));
      }
    }
    std::printf("%s: %d of %d kills tore a rewrite, each rolled back at the next start\n",
                cause.what, rolledBack, kRounds);
  }
}

}  // namespace
