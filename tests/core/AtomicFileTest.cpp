#include <gtest/gtest.h>

#include <string>

#include "core/OsErrors.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "support/FaultyFileSystem.h"
#include "support/TestFiles.h"

namespace {

using Call = FaultyFileSystem::Call;

struct SaveFault {
  const char* what;
  Call call;
  int osError;
  int occurrence;
  std::size_t writeLimit;  // bytes the disk takes before it is full
  std::string message;
};

// The text of an error the register has no text of its own for.
std::string Unmapped(int osError) { return "I/O error " + std::to_string(osError); }

// Every way a save can fail before the new file is in place: in.clt keeps its old bytes, no
// temporary file is left, and the next save writes the right register.
TEST(SaveFaults, DataFileStaysAsItWasAndNothingIsLeftBehind) {
  const std::size_t unlimited = static_cast<std::size_t>(-1);
  const SaveFault faults[] = {
      {"open of the old file", Call::Open, oserror::kAccessDenied, 1, unlimited,
       "File access denied"},
      {"open of the new file", Call::Open, oserror::kTooManyOpenFiles, 2, unlimited,
       "Too many open files"},
      {"status of the old file", Call::GetStatus, oserror::kDeviceFailure, 1, unlimited,
       Unmapped(oserror::kDeviceFailure)},
      {"permissions", Call::SetPermissions, oserror::kAccessDenied, 1, unlimited,
       "File access denied"},
      {"write", Call::Write, oserror::kDeviceFailure, 1, unlimited,
       Unmapped(oserror::kDeviceFailure)},
      {"second write", Call::Write, oserror::kDiskFull, 2, unlimited, "Disk full"},
      {"disk full part of the way", Call::None, 0, 0, 3000, "Disk full"},
      {"disk full at once", Call::None, 0, 0, 0, "Disk full"},
      {"flush to disk", Call::Sync, oserror::kDeviceFailure, 1, unlimited,
       Unmapped(oserror::kDeviceFailure)},
      {"close of the new file", Call::Close, oserror::kDeviceFailure, 2, unlimited,
       Unmapped(oserror::kDeviceFailure)},
      {"rename", Call::Rename, oserror::kNotSameDevice, 1, unlimited,
       Unmapped(oserror::kNotSameDevice)},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<EnterpriseRecord> records;
    for (int i = 0; i < 300; ++i) records.push_back(SampleRecord(u"запись", i));
    const Bytes before = FileOf(records);
    WriteBytes(path, before);

    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    list.RemoveEnterprise(0);
    // The first close is the old file's, opened only to see that it may be written.
    fs.FailOn(fault.call, fault.osError, fault.occurrence);
    fs.LimitWrittenBytes(fault.writeLimit);
    try {
      list.SaveAll();
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), fault.message);
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});

    fs.FailOn(Call::None, 0);
    fs.LimitWrittenBytes(unlimited);
    list.SaveAll();
    EXPECT_EQ(ReadBytes(path),
              FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
  }
}

TEST(SaveFaults, LeftoverTemporaryFileIsReplacedNotRead) {
  ScratchFolder folder;
  WriteBytes(folder / "in.clt", FileOf({SampleRecord(u"a")}));
  WriteBytes(folder / "in.clt.tmp", Bytes(5000, 0xEE));  // a save killed half-way
  EnterpriseList list(folder / "in.clt");
  list.LoadAll();
  EXPECT_EQ(list.Count(), 1u);
  list.SaveAll();
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  EXPECT_EQ(ReadBytes(folder / "in.clt"), FileOf({SampleRecord(u"a")}));
}

}  // namespace
