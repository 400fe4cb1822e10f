// A process that adds and deletes enterprises is killed at random moments; after every kill the
// data file must be the whole register as it was before or after the step that was under way.
// An addition appends one record, so a kill in its middle may also leave the register before
// it followed by part of the new record, a fragment that loads ignore and the next write drops.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "core/ChildProcess.h"
#include "core/ChurnPlan.h"
#include "domain/EnterpriseRecord.h"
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
KilledStep ChurnAndKill(const std::filesystem::path& path, std::mt19937& random,
                        int mostMicroseconds) {
  const Bytes before = ReadBytes(path);
  const std::uint32_t seed = random();
  ChildProcess worker =
      ChildProcess::Exec({REGISTER_WORKER, "churn", path.string(), std::to_string(seed)});
  EXPECT_EQ(worker.ReadLine(), std::optional<std::string>("0"));
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, mostMicroseconds)(random)));
  worker.Kill(SIGKILL);
  KilledStep killed;
  while (auto line = worker.ReadLine()) killed.Begun = std::stoul(*line);
  killed.Status = worker.Wait();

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

// A register with a second name is rewritten in place, after a backup copy forced to disk. A
// kill in the middle of the rewrite may tear in.clt, but never both: in.clt or a backup beside
// it is the register before or after the step under way, and the user recovers by copying the
// backup over in.clt.
TEST(KilledWhileSaving, RewriteInPlaceAlwaysLeavesTheRegisterOrItsBackup) {
  constexpr int kRounds = 40;
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  std::vector<EnterpriseRecord> initial;
  // Big enough that a kill often lands inside the rewrite itself.
  for (int i = 0; i < 3000; ++i) initial.push_back(SampleRecord(u"Начало", i));
  WriteBytes(path, FileOf(initial));
  std::filesystem::create_hard_link(path, folder / "second-name");

  std::mt19937 random(20240612);
  int recovered = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const KilledStep killed = ChurnAndKill(path, random, 60000);
    ASSERT_EQ(SignalOf(killed.Status), SIGKILL);

    const Bytes now = ReadBytes(path);
    std::optional<Bytes> backup;
    for (const auto& name : folder.Entries()) {
      if (name.starts_with("in.clt.bak") && !RegisterFile::IsTemporaryName(name, "in.clt")) {
        const Bytes bytes = ReadBytes(folder / name);
        if (bytes == killed.Before) backup = bytes;
        std::filesystem::remove(folder / name);
      } else if (RegisterFile::IsTemporaryName(name, "in.clt")) {
        std::filesystem::remove(folder / name);
      }
    }
    EXPECT_TRUE(killed.Whole(now) || backup)
        << "step " << killed.Begun << ": torn, and no backup holds it";
    // The file and its second name stay one file.
    EXPECT_EQ(ReadBytes(folder / "second-name"), now);
    // Recovery as the README tells it, and the next round begins from whole records.
    if (!killed.Whole(now) && backup) {
      ++recovered;
      WriteBytes(path, *backup);
    } else if (now.size() % kEnterpriseRecordSize != 0) {
      WriteBytes(path, killed.Before);
    }
  }
  std::printf("%d of %d kills tore the register, each time kept whole in its backup\n", recovered,
              kRounds);
}

}  // namespace
