// Every way a save or an appended addition can fail, for each way of writing: a new version put
// in place by a rename, a rewrite in place after a backup copy, and one record appended. Each
// leaves in.clt byte for byte as it was, no temporary file, and the next write right.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/FaultCatalogue.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"

namespace {

using Call = FaultyFileSystem::Call;

// The register with a fragment of a record after its records: a deletion from it is no move of
// the records in place but a save of the whole register, which drops the fragment.
Bytes WithFragment(Bytes bytes) {
  bytes.insert(bytes.end(), 100, 0x2A);
  return bytes;
}

// Arms the fault, runs the write, and checks the message and that nothing changed.
template <typename Work>
void ExpectFailsLeavingFile(FaultyFileSystem& fs, const NamedFault& fault, Work&& work,
                            const std::filesystem::path& path, const Bytes& before) {
  Arm(fs, fault);
  try {
    work();
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.what(), fault.Message);
  }
  Disarm(fs);
  EXPECT_EQ(ReadBytes(path), before);
}

// A deletion's save through a new version and a rename. The register is opened for its lock,
// then again as the file to be replaced, and its status read; then the new version is created,
// written, flushed and renamed.
TEST(SaveFaults, NewVersionFailsAndTheDataFileStaysAsItWas) {
  for (const auto& fault : NewVersionFaults()) {
    SCOPED_TRACE(fault.Name);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(300);
    const Bytes before = WithFragment(FileOf(records));
    WriteBytes(path, before);

    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    const auto first = list.IdentityAt(0);
    ExpectFailsLeavingFile(
        fs, fault, [&] { list.DeleteEnterprise(first); }, path, before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    EXPECT_EQ(list.Count(), records.size());  // the list is still the file

    list.DeleteEnterprise(first);
    EXPECT_EQ(ReadBytes(path),
              FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
  }
}

// A file with a second name is rewritten in place, under a journal of its old bytes. The journal
// is written as a new file, flushed and given its name; then the file is written from its start
// (the journal noting each page of new bytes before it is written), cut and flushed. A failure
// after the first byte changed puts the old bytes back from the journal.
TEST(SaveFaults, RewriteInPlaceFailsAndTheDataFileStaysAsItWas) {
  for (const auto& fault : RewriteInPlaceFaults()) {
    SCOPED_TRACE(fault.Name);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(300);
    const Bytes before = WithFragment(FileOf(records));
    WriteBytes(path, before);
    std::filesystem::create_hard_link(path, folder / "second-name.clt");

    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    const auto first = list.IdentityAt(0);
    ExpectFailsLeavingFile(
        fs, fault, [&] { list.DeleteEnterprise(first); }, path, before);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", "second-name.clt"}));

    list.DeleteEnterprise(first);
    const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(ReadBytes(folder / "second-name.clt"), after);  // still one file
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", "second-name.clt"}));
  }
}

// A failure part of the way through a rewrite in place puts the old bytes back from its journal;
// an earlier backup is left as it was, and is never taken for the journal.
TEST(SaveFaults, RewriteInPlaceRestoresFromAnEarlierBackup) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<EnterpriseRecord> records = SampleRegister(300);
  const Bytes before = FileOf(records);
  WriteBytes(path, before);
  WriteBytes(folder / BackupName("in.clt", 0), before);
  std::filesystem::create_hard_link(path, folder / "second-name.clt");
  FaultyFileSystem fs;
  EnterpriseList list(path, fs);
  list.LoadAll();
  // The first block is written over the old one; the second write fails.
  const NamedFault fault{"",
                         Call::Write,
                         oserror::kDeviceFailure,
                         2,
                         FileRole::Any,
                         kUnlimitedBytes,
                         UnmappedError(oserror::kDeviceFailure)};
  ExpectFailsLeavingFile(
      fs, fault, [&] { list.DeleteEnterprise(list.IdentityAt(0)); }, path, before);
  EXPECT_EQ(ReadBytes(folder / BackupName("in.clt", 0)), before);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"in.clt", BackupName("in.clt", 0), "second-name.clt"}));
}

// An addition to a file that is as it was read appends one record: it is placed at the end
// (set position 1), written and flushed (flush of data 1). A failure cuts the file back.
TEST(SaveFaults, AppendFailsAndTheFileIsCutBack) {
  for (const auto& fault : AppendFaults()) {
    SCOPED_TRACE(fault.Name);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<EnterpriseRecord> records = SampleRegister(3);
    const Bytes before = FileOf(records);
    WriteBytes(path, before);

    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    ExpectFailsLeavingFile(
        fs, fault, [&] { list.AddEnterprise(SampleRecord(u"новое")); }, path, before);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});

    list.AddEnterprise(SampleRecord(u"новое"));
    records.push_back(SampleRecord(u"новое"));
    EXPECT_EQ(ReadBytes(path), FileOf(records));
  }
}

// A failed append whose cut fails too leaves a fragment after the records; the next addition
// sees the file is not as it was written and saves the whole register, which drops it.
TEST(SaveFaults, FragmentOfAFailedAppendGoesAtTheNextWrite) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  std::vector<EnterpriseRecord> records = SampleRegister(2);
  WriteBytes(path, FileOf(records));
  FaultyFileSystem fs;
  EnterpriseList list(path, fs);
  list.LoadAll();
  fs.LimitWrittenBytes(1000);
  fs.FailOn(Call::Truncate, oserror::kDeviceFailure);
  EXPECT_THROW(list.AddEnterprise(SampleRecord(u"x")), IoError);
  fs.LimitWrittenBytes(kUnlimitedBytes);
  EXPECT_EQ(ReadBytes(path).size(), 2 * kEnterpriseRecordSize + 1000);
  list.AddEnterprise(SampleRecord(u"y"));
  records.push_back(SampleRecord(u"y"));
  EXPECT_EQ(ReadBytes(path), FileOf(records));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
}

// Where the new version cannot be made or given what the old file had, the register is
// rewritten in place instead, and the backup copy that kept it safe meanwhile goes again.
TEST(SaveFaults, NewVersionImpossibleFallsBackToRewritingInPlace) {
  const NamedFault faults[] = {
      {"folder takes no new name", Call::Open, oserror::kAccessDenied, 3, FileRole::Any,
       kUnlimitedBytes, ""},
      {"owner or attributes cannot be given", Call::CopyAttributes, oserror::kAccessDenied, 1,
       FileRole::Any, kUnlimitedBytes, ""},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.Name);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<EnterpriseRecord> records = SampleRegister(4);
    WriteBytes(path, WithFragment(FileOf(records)));
    const auto before = std::filesystem::status(path);
    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    Arm(fs, fault);
    list.DeleteEnterprise(list.IdentityAt(1));
    records.erase(records.begin() + 1);
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    EXPECT_EQ(std::filesystem::status(path).permissions(), before.permissions());
  }
}

// Leftovers of saves that were killed are removed by the next save, never read; names that are
// not this program's own temporary files are left alone, and none of them blocks a save.
TEST(SaveFaults, LeftoversAreRemovedAndForeignNamesNeverBlock) {
  ScratchFolder folder;
  WriteBytes(folder / "in.clt", FileOf({SampleRecord(u"a")}));
  WriteBytes(folder / TemporaryName("in.clt"), Bytes(5000, 0xEE));  // a killed save
  WriteBytes(folder / TemporaryName("in.clt"), Bytes(100, 0xEE));   // a killed backup copy
  std::filesystem::create_directory(folder / "in.clt.tmp");         // anyone's folder
  WriteBytes(folder / "in.clt.~short.tmp", Bytes(1, 0));            // not a name of ours
  // Temporary files of other files whose names start like the register's.
  const std::string ofBackup = TemporaryName(BackupName("in.clt", 0));
  const std::string ofNotes = TemporaryName("in.clt.notes");
  WriteBytes(folder / ofBackup, Bytes(100, 0xEE));
  WriteBytes(folder / ofNotes, Bytes(100, 0xEE));
  // A name of ours that is a folder, or a link, is no file a save of ours left.
  const std::string aFolder = TemporaryName("in.clt");
  std::filesystem::create_directory(folder / aFolder);
  std::vector<std::string> left{"in.clt",     ofBackup, ofNotes,
                                "in.clt.tmp", aFolder,  "in.clt.~short.tmp"};
#ifndef _WIN32
  const std::string aLink = TemporaryName("in.clt");
  std::filesystem::create_symlink("in.clt.tmp", folder / aLink);
  left.push_back(aLink);
  // Another user's file of such a name is theirs, even to root.
  if (::geteuid() == 0) {
    const std::string others = TemporaryName("in.clt");
    WriteBytes(folder / others, Bytes(100, 0xEE));
    ASSERT_EQ(::chown((folder / others).c_str(), 65534, 65534), 0);
    left.push_back(others);
  }
#endif
  std::sort(left.begin(), left.end());
  EnterpriseList list(folder / "in.clt");
  list.LoadAll();
  EXPECT_EQ(list.Count(), 1u);
  list.DeleteEnterprise(list.IdentityAt(0));
  EXPECT_EQ(folder.Entries(), left);
  EXPECT_TRUE(ReadBytes(folder / "in.clt").empty());
}

// A file layer that, like Windows without the POSIX-style rename, refuses to replace a file that
// is open through it; a save's rename lets the register's handle on the old file go and tries
// again. What happens in that moment is the case's: another copy may start, the rename may fail.
class NoReplacingOpenFiles final : public ForwardingFileSystem {
 public:
  std::function<void()> WhileLetGo;
  int RenameError = 0;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = Next().Open(path, mode, handle, permissions);
    Status status;
    if (error == 0 && Next().GetStatus(handle, status) == 0) {
      m_open[handle] = {status.Device, status.FileNumber};
    }
    return error;
  }
  int Close(Handle handle) override {
    m_open.erase(handle);
    return Next().Close(handle);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    Status target;
    if (Next().GetPathStatus(to, target) == 0) {
      for (const auto& [handle, file] : m_open) {
        if (file == std::pair(target.Device, target.FileNumber)) return oserror::kAccessDenied;
      }
    }
    return Next().Rename(from, to);
  }
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    const int error = Rename(from, to);
    if (error != oserror::kAccessDenied || held == kNoHandle) return error;
    Close(std::exchange(held, kNoHandle));
    if (WhileLetGo) WhileLetGo();
    return RenameError != 0 ? RenameError : Rename(from, to);
  }

 private:
  std::map<Handle, std::pair<std::uint64_t, std::uint64_t>> m_open;
};

namespace {

// After a deletion whose save let the old file's handle go for its rename (and saved or not):
// every copy writes, and follows the others; the next whole save and the next appended
// addition both work.
void EveryCopyGoesOn(const std::filesystem::path& path,
                     const std::vector<EnterpriseRecord>& records, bool saved, EnterpriseList& list,
                     EnterpriseList& follower, std::optional<EnterpriseList>& other) {
  EXPECT_FALSE(list.ReadOnly());
  // A file known with a fragment after its records is read anew.
  EXPECT_EQ(follower.Follow(),
            saved ? EnterpriseList::Followed::Reloaded : EnterpriseList::Followed::Unchanged);
  if (other) {
    other->AddEnterprise(SampleRecord(u"x"));
    EXPECT_EQ(ReadBytes(path), FileOf({records[1], records[2], SampleRecord(u"x")}));
  }
  list.SaveAll();
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Reloaded);
  list.AddEnterprise(SampleRecord(u"y"));
  std::vector<EnterpriseRecord> expected(records.begin() + (saved ? 1 : 0), records.end());
  if (other) expected.push_back(SampleRecord(u"x"));
  expected.push_back(SampleRecord(u"y"));
  EXPECT_EQ(ReadBytes(path), FileOf(expected));
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Appended);
  EXPECT_EQ(follower.Count(), expected.size());
}

}  // namespace

TEST(SaveFaults, HandleLetGoForTheRenameIsNotNeededAgain) {
  struct Case {
    const char* what;
    bool anotherCopyLoads;  // in the moment the old file is not held
    int renameError;
  };
  const Case cases[] = {
      {"the rename succeeds", false, 0},
      {"the rename fails", false, oserror::kDeviceFailure},
      {"another copy loads the register in that moment", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(3);
    const Bytes before = WithFragment(FileOf(records));
    WriteBytes(path, before);
    const bool saved = c.renameError == 0;

    NoReplacingOpenFiles fs;
    std::optional<EnterpriseList> other;
    if (c.anotherCopyLoads) {
      fs.WhileLetGo = [&] {
        other.emplace(path, fs);
        other->LoadAll();
      };
    }
    fs.RenameError = c.renameError;
    EnterpriseList list(path, fs);
    list.LoadAll();
    // A copy that follows keeps no handle that would stop the save.
    EnterpriseList follower(path, fs);
    follower.LoadAll();
    if (saved) {
      list.DeleteEnterprise(list.IdentityAt(0));
      EXPECT_EQ(ReadBytes(path),
                FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
    } else {
      EXPECT_THROW(list.DeleteEnterprise(list.IdentityAt(0)), IoError);
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_EQ(list.Count(), records.size());
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    fs.WhileLetGo = nullptr;
    fs.RenameError = 0;
    EveryCopyGoesOn(path, records, saved, list, follower, other);
  }
}

// In the moment a save has let the old file's handle, and so its lock, go for the rename, the name
// still gives the old file: another copy's change waits for the new version to take the name, as
// an addition made to the old file then would be lost under the new version. A new version left
// behind by a copy that died holds no lock and keeps nobody waiting.
TEST(SaveFaults, NoChangeWhileTheOldFileIsLetGoForTheRename) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<EnterpriseRecord> records = SampleRegister(3);
  WriteBytes(path, FileOf(records));
  WriteBytes(folder / TemporaryName("in.clt"), FileOf(SampleRegister(1)));
  NoReplacingOpenFiles fs;
  EnterpriseList list(path, fs);
  list.LoadAll();
  EnterpriseList other(path, fs);
  other.LoadAll();
  other.SetLockWait(std::chrono::milliseconds(300));
  other.AddEnterprise(SampleRecord(u"x"));

  bool addedMeanwhile = false;
  fs.WhileLetGo = [&] {
    try {
      other.AddEnterprise(SampleRecord(u"y"));
      addedMeanwhile = true;
    } catch (const RegisterBusy&) {
    }
  };
  list.DeleteEnterprise(list.IdentityAt(0));
  fs.WhileLetGo = nullptr;
  EXPECT_FALSE(addedMeanwhile);
  EXPECT_EQ(ReadBytes(path), FileOf({records[1], records[2], SampleRecord(u"x")}));

  other.AddEnterprise(SampleRecord(u"y"));
  EXPECT_EQ(ReadBytes(path),
            FileOf({records[1], records[2], SampleRecord(u"x"), SampleRecord(u"y")}));
}

TEST(SaveFaults, TemporaryNamesAreTheProgramsOwn) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {"in.clt.~abc123xy.tmp", true},
      {"in.clt.bak1.~abc123xy.tmp", false},
      {"in.clt.notes.~00000000.tmp", false},
      {"xin.clt.~abc123xy.tmp", false},
      {"in.clt.tmp", false},
      {"in.clt.~abc123x.tmp", false},
      {"in.clt.~ABC123XY.tmp", false},
      {"other.~abc123xy.tmp", false},
      {"in.clt.~abc123xy.tmp2", false},
      {"in.clt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemporaryName(c.name, "in.clt"), c.temporary) << c.name;
  }
}

}  // namespace
