// A deletion moves the records after the deleted one down in place, under a journal of what it
// moves (the last record is cut off). Whatever step of it a power cut or a kill interrupts, the
// next open shows the register before or after the deletion, says so when it put the old bytes
// back, and leaves no journal once the user has read that. The records before the deleted one
// are never written, and the file stays the same file, with its names and its mode.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <random>

#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/Recovery.h"
#include "support/FaultCatalogue.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"
#include "support/PowerCutFileSystem.h"
#include "support/TestFiles.h"

namespace {

// More than one block of the move (1 MB) after the first record.
constexpr std::size_t kRecords = 450;

struct Position {
  const char* Name;
  std::size_t Index;
};

void PrintTo(const Position& position, std::ostream* out) { *out << position.Name; }

std::vector<EnterpriseRecord> Register() {
  std::vector<EnterpriseRecord> records;
  for (std::size_t i = 0; i < kRecords; ++i) {
    records.push_back(SampleRecord(u"Предприятие", static_cast<std::int32_t>(i)));
  }
  return records;
}

Bytes Without(std::vector<EnterpriseRecord> records, std::size_t index) {
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
  return FileOf(records);
}

// Deletes the enterprise at `index` from the register at `path` through `fs`.
void Delete(const std::filesystem::path& path, FileSystem& fs, std::size_t index,
            const std::function<void()>& loaded = {}) {
  EnterpriseList list(path, fs);
  list.LoadAll();
  const EnterpriseList::EnterpriseIdentity which = list.IdentityAt(index);
  if (loaded) loaded();
  ASSERT_TRUE(list.DeleteEnterprise(which));
}

// Opens the register left in `folder` as the next start does, and checks it is the one before
// or after the deletion, as the list and as the file; the file it found (`left`) put back to
// `before` only with the user told; no journal once the notice is read.
void ExpectBeforeOrAfter(const std::filesystem::path& folder, const Bytes& before,
                         const Bytes& after) {
  const auto path = folder / "in.clt";
  const Bytes left = ReadBytes(path);
  EnterpriseList reopened(path);
  ASSERT_NO_THROW(reopened.LoadAll());
  const Bytes now = ReadBytes(path);
  EXPECT_TRUE(now == before || now == after)
      << now.size() << " bytes, expected " << before.size() << " or " << after.size();
  EXPECT_EQ(reopened.Count() * kEnterpriseRecordSize, now.size());
  const std::string notice = reopened.TakeNotice();
  if (now != left) {
    EXPECT_EQ(notice, kRewriteUndoneMessage);
  }
  reopened.NoticeShown();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "in.clt" || name == "in.clt.changes") << name << " stays";
  }
}

class DeletionInterrupted : public ::testing::TestWithParam<Position> {};

// After every step, a kill, and several power cuts each losing, keeping or tearing the unflushed
// steps another way.
TEST_P(DeletionInterrupted, EveryPowerCutAndKillLeavesTheRegisterBeforeOrAfter) {
  constexpr int kCutsPerStep = 12;
  const std::size_t index = GetParam().Index;
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const auto records = Register();
  const Bytes before = FileOf(records);
  const Bytes after = Without(records, index);
  WriteBytes(path, before);
  PowerCutFileSystem fs(folder.Path());
  Delete(path, fs, index, [&] { fs.Start(); });
  ASSERT_EQ(ReadBytes(path), after);

  std::mt19937 random(20261218 + static_cast<unsigned>(index));
  for (std::size_t step = 0; step <= fs.Steps(); ++step) {
    for (int cut = 0; cut <= kCutsPerStep; ++cut) {
      SCOPED_TRACE("after step " + std::to_string(step) + (cut == 0 ? ", a kill" : ", a cut") +
                   "; the steps:\n" + fs.Describe());
      ScratchFolder left;
      if (cut == 0) {
        fs.KillAfter(step, left.Path());
      } else {
        fs.CutAfter(step, random, left.Path());
      }
      ExpectBeforeOrAfter(left.Path(), before, after);
      if (HasFailure()) return;
    }
  }
}

// Ends the process with SIGKILL at the `at`-th call that changes a file (counted from 1).
class KillingFileSystem final : public ForwardingFileSystem {
 public:
  explicit KillingFileSystem(int at) : m_at(at) {}
  int Write(Handle h, const void* b, std::size_t s, std::size_t& d) override {
    Step();
    return ForwardingFileSystem::Write(h, b, s, d);
  }
  int Truncate(Handle h, std::uint64_t s) override {
    Step();
    return ForwardingFileSystem::Truncate(h, s);
  }
  int Sync(Handle h) override {
    Step();
    return ForwardingFileSystem::Sync(h);
  }
  int SyncData(Handle h) override {
    Step();
    return ForwardingFileSystem::SyncData(h);
  }
  int Link(const std::filesystem::path& a, const std::filesystem::path& b) override {
    Step();
    return ForwardingFileSystem::Link(a, b);
  }
  int Rename(const std::filesystem::path& a, const std::filesystem::path& b) override {
    Step();
    return ForwardingFileSystem::Rename(a, b);
  }
  int Remove(const std::filesystem::path& p) override {
    Step();
    return ForwardingFileSystem::Remove(p);
  }
  int SyncFolder(const std::filesystem::path& f) override {
    Step();
    return ForwardingFileSystem::SyncFolder(f);
  }

 private:
  void Step() {
    if (++m_done == m_at) ::kill(::getpid(), SIGKILL);
  }
  int m_at;
  int m_done = 0;
};

// A real process killed at each call that changes a file, until one run is not killed.
TEST_P(DeletionInterrupted, KilledAtEveryCallTheNextStartShowsBeforeOrAfter) {
  const std::size_t index = GetParam().Index;
  const auto records = Register();
  const Bytes before = FileOf(records);
  const Bytes after = Without(records, index);
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at));
    ScratchFolder folder;
    WriteBytes(folder / "in.clt", before);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      KillingFileSystem fs(at);
      try {
        Delete(folder / "in.clt", fs, index);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ExpectBeforeOrAfter(folder.Path(), before, after);
    if (HasFailure()) return;
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(ReadBytes(folder / "in.clt"), after);
      EXPECT_GT(at, 2) << "the deletion changed nothing";
      return;
    }
  }
}

// Done, the deletion has written nothing before the deleted record, and the file is the same
// file: its number, mode and second name kept, the second name showing the register after it.
TEST_P(DeletionInterrupted, NeverInterruptedItWritesOnlyWhatMovesAndKeepsTheFile) {
  const std::size_t index = GetParam().Index;
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const auto records = Register();
  WriteBytes(path, FileOf(records));
  std::filesystem::create_hard_link(path, folder / "second-name");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  struct stat was {};
  ASSERT_EQ(::stat(path.c_str(), &was), 0);
  PowerCutFileSystem fs(folder.Path());
  Delete(path, fs, index, [&] { fs.Start(); });

  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mode, was.st_mode);
  EXPECT_EQ(now.st_nlink, 2u);
  EXPECT_EQ(ReadBytes(folder / "second-name"), Without(records, index));
  EXPECT_FALSE(fs.WroteBelow("in.clt", index * kEnterpriseRecordSize)) << fs.Describe();
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", "second-name"}));
}

// A deletion that fails at any of its steps leaves the file byte for byte as it was (the moved
// bytes put back from the journal, or the cut record written back), the list as it was and no
// journal; the next deletion is made whole.
TEST(DeletionFaults, AFailedDeletionLeavesTheFileAsItWas) {
  using Call = FaultyFileSystem::Call;
  const std::string ioError = UnmappedError(oserror::kDeviceFailure);
  struct Case {
    NamedFault Fault;
    std::size_t Index;
  };
  const Case cases[] = {
      {{"the journal is not written", Call::Write, oserror::kDiskFull, 1, FileRole::NewVersion,
        kUnlimitedBytes, "Disk full"},
       0},
      {{"the journal is not flushed", Call::Sync, oserror::kDeviceFailure, 1, FileRole::NewVersion,
        kUnlimitedBytes, ioError},
       0},
      {{"the first block of the move is not written", Call::Write, oserror::kDeviceFailure, 1,
        FileRole::Register, kUnlimitedBytes, ioError},
       kRecords / 2},
      {{"the second block of the move is not written", Call::Write, oserror::kDeviceFailure, 2,
        FileRole::Register, kUnlimitedBytes, ioError},
       0},
      {{"the register is not cut", Call::Truncate, oserror::kDeviceFailure, 1, FileRole::Register,
        kUnlimitedBytes, ioError},
       kRecords / 2},
      {{"the moved register is not flushed", Call::Sync, oserror::kDeviceFailure, 1,
        FileRole::Register, kUnlimitedBytes, ioError},
       0},
      {{"the last record is not cut", Call::Truncate, oserror::kDeviceFailure, 1,
        FileRole::Register, kUnlimitedBytes, ioError},
       kRecords - 1},
      {{"the cut is not flushed", Call::SyncData, oserror::kDeviceFailure, 1, FileRole::Register,
        kUnlimitedBytes, ioError},
       kRecords - 1},
  };
  const auto records = Register();
  const Bytes before = FileOf(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault.Name);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, before);
    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    const auto which = list.IdentityAt(c.Index);
    Arm(fs, c.Fault);
    try {
      list.DeleteEnterprise(which);
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), c.Fault.Message);
    }
    Disarm(fs);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(list.Count(), kRecords);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    ASSERT_TRUE(list.DeleteEnterprise(which));
    EXPECT_EQ(ReadBytes(path), Without(records, c.Index));
  }
}

INSTANTIATE_TEST_SUITE_P(PowerCut, DeletionInterrupted,
                         ::testing::Values(Position{"First", 0}, Position{"Middle", kRecords / 2},
                                           Position{"Last", kRecords - 1}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
