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
#include "core/TestFiles.h"
#include "domain/EnterpriseRecord.h"
#include "registry/RegisterFile.h"

namespace {

std::vector<EnterpriseRecord> RecordsOf(const Bytes& bytes) {
  std::vector<EnterpriseRecord> records(bytes.size() / kEnterpriseRecordSize);
  if (!records.empty())
    std::memcpy(records.data(), bytes.data(), records.size() * kEnterpriseRecordSize);
  return records;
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
    const Bytes before = ReadBytes(path);
    ASSERT_EQ(before.size() % kEnterpriseRecordSize, 0u);
    const std::uint32_t seed = random();
    ChildProcess worker =
        ChildProcess::Exec({REGISTER_WORKER, "churn", path.string(), std::to_string(seed)});
    // The kill lands once the worker has loaded the file and begun its steps.
    ASSERT_EQ(worker.ReadLine(), std::optional<std::string>("0"));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    worker.Kill(SIGKILL);
    std::size_t begun = 0;
    while (auto line = worker.ReadLine()) begun = std::stoul(*line);
    const int status = worker.Wait();
    ASSERT_EQ(SignalOf(status), SIGKILL)
        << "the worker ended by itself: exit " << ExitCodeOf(status);

    // Replay the plan up to the step that was under way.
    std::vector<EnterpriseRecord> records = RecordsOf(before);
    ChurnPlan plan(seed);
    for (std::size_t step = 0; step < begun; ++step)
      ChurnPlan::Apply(plan.Next(records.size()), records);
    const Bytes beforeStep = FileOf(records);
    const ChurnPlan::Step step = plan.Next(records.size());
    ChurnPlan::Apply(step, records);
    const Bytes afterStep = FileOf(records);

    const Bytes now = ReadBytes(path);
    const bool tornAppend = step.Add && now.size() > beforeStep.size() &&
                            now.size() < afterStep.size() &&
                            std::equal(now.begin(), now.end(), afterStep.begin());
    EXPECT_TRUE(now == beforeStep || now == afterStep || tornAppend)
        << "step " << begun << ": " << now.size() << " bytes, expected " << beforeStep.size()
        << " or " << afterStep.size();
    if (tornAppend) ++tornAppends;
    if (now.size() % kEnterpriseRecordSize != 0 && !tornAppend) {
      ADD_FAILURE() << "a fragment after a step that was no addition";
    }
    // The next round's worker must begin from whole records, as its load does.
    if (tornAppend) {
      WriteBytes(path, Bytes(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(
                                                          beforeStep.size())));
    }
    for (const auto& name : folder.Entries()) {
      if (RegisterFile::IsTemporaryName(name, "in.clt")) ++killedDuringAWrite;
    }
    if (step.Add) ++killedDuringAnAddition;
  }
  // The leftover of a killed save is cleared by the next save, which writes the register.
  const Bytes last = ReadBytes(path);
  ChildProcess saver = ChildProcess::Exec({REGISTER_WORKER, "save", path.string()});
  EXPECT_EQ(saver.ReadAll(), "save: ok\n");
  EXPECT_EQ(ExitCodeOf(saver.Wait()), 0);
  EXPECT_EQ(ReadBytes(path), last);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  std::printf("%d of %d kills landed while a new version was being written, %d during an "
              "addition, %d of them leaving part of its record\n",
              killedDuringAWrite, kRounds, killedDuringAnAddition, tornAppends);
}

}  // namespace
