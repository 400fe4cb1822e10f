#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "domain/RecordFields.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/RegisterBackups.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/FaultyFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"

namespace {

class EnterpriseListTest : public ::testing::Test {
 protected:
  std::filesystem::path DataFile() const { return m_folder / "in.clt"; }

  // Loads the data file, answering the error code (0 when the load succeeded).
  static int LoadCode(EnterpriseList& list) {
    try {
      list.LoadAll();
      return 0;
    } catch (const IoError& error) {
      return error.Code();
    }
  }

  std::vector<std::u16string> Names(const EnterpriseList& list) const {
    std::vector<std::u16string> names;
    for (const auto& e : list) names.push_back(e.Name);
    return names;
  }

  ScratchFolder m_folder;
};

TEST_F(EnterpriseListTest, MissingFileIsFileNotFoundAndFirstAdditionCreatesOneRecord) {
  EnterpriseList list(DataFile());
  try {
    list.LoadAll();
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), 2);
    EXPECT_STREQ(error.what(), "File not found");
  }
  EXPECT_EQ(list.Count(), 0u);
  list.AddEnterprise(SampleRecord(u"Первое"));
  EXPECT_EQ(ReadBytes(DataFile()), FileOf({SampleRecord(u"Первое")}));
  EXPECT_EQ(m_folder.Entries(), std::vector<std::string>{"in.clt"});  // no backup for a new file
}

TEST_F(EnterpriseListTest, EmptyFileLoadsAnEmptyList) {
  WriteBytes(DataFile(), {});
  EnterpriseList list(DataFile());
  EXPECT_EQ(LoadCode(list), 0);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.LastIndex(), -1);
}

TEST_F(EnterpriseListTest, TrailingFragmentIsIgnoredAndDropsAtTheNextSave) {
  const std::vector<EnterpriseRecord> records = {SampleRecord(u"А", 1), SampleRecord(u"Б", -2),
                                                 SampleRecord(u"В", 3)};
  Bytes bytes = FileOf(records);
  bytes.insert(bytes.end(), 100, 0x5A);
  WriteBytes(DataFile(), bytes);

  EnterpriseList list(DataFile());
  EXPECT_EQ(LoadCode(list), 0);
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"А", u"Б", u"В"}));
  EXPECT_EQ(list.At(1).PartnerCount, -2);

  list.SaveAll();
  EXPECT_EQ(ReadBytes(DataFile()), FileOf(records));
}

TEST_F(EnterpriseListTest, LoadsManyBlocksInOrder) {
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < 700; ++i)
    records.push_back(SampleRecord(u"№" + std::u16string(1, char16_t(u'a' + i % 26)), i));
  WriteBytes(DataFile(), FileOf(records));
  EnterpriseList list(DataFile());
  list.LoadAll();
  ASSERT_EQ(list.Count(), 700u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(list.At(static_cast<std::size_t>(i)).PartnerCount, i);
  list.SaveAll();
  EXPECT_EQ(ReadBytes(DataFile()), FileOf(records));
}

TEST_F(EnterpriseListTest, RemovingClosesTheGap) {
  const std::vector<EnterpriseRecord> records = {SampleRecord(u"0"), SampleRecord(u"1"),
                                                 SampleRecord(u"2"), SampleRecord(u"3")};
  WriteBytes(DataFile(), FileOf(records));
  EnterpriseList list(DataFile());
  list.LoadAll();
  list.DeleteEnterprise(list.IdentityAt(1));
  EXPECT_EQ(ReadBytes(DataFile()), FileOf({records[0], records[2], records[3]}));
}

TEST_F(EnterpriseListTest, RemovingTheOnlyEnterpriseLeavesAnEmptyFile) {
  WriteBytes(DataFile(), FileOf({SampleRecord(u"Один")}));
  EnterpriseList list(DataFile());
  list.LoadAll();
  list.DeleteEnterprise(list.IdentityAt(0));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(ReadBytes(DataFile()).size(), 0u);
}

TEST_F(EnterpriseListTest, IdenticalEnterprisesCoexist) {
  EnterpriseList list(DataFile());
  list.AddEnterprise(SampleRecord(u"Двойник", 7));
  list.AddEnterprise(SampleRecord(u"Двойник", 7));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(ReadBytes(DataFile()),
            FileOf({SampleRecord(u"Двойник", 7), SampleRecord(u"Двойник", 7)}));
}

TEST_F(EnterpriseListTest, AddEnterpriseSavesBeforeTheRowAppears) {
  EnterpriseList list(DataFile());
  std::vector<std::size_t> fileSizesSeenByRows;
  const auto seeFile = [&](std::size_t) {
    fileSizesSeenByRows.push_back(ReadBytes(DataFile()).size());
  };
  EnterpriseList::Listener listener;
  listener.AboutToAdd = seeFile;
  listener.Added = seeFile;
  list.SetListener(listener);
  list.AddEnterprise(SampleRecord(u"x"));
  EXPECT_EQ(fileSizesSeenByRows,
            (std::vector<std::size_t>{kEnterpriseRecordSize, kEnterpriseRecordSize}));
}

// Every change as the listener hears it: what happened, the index, and how many enterprises the
// list held at that moment.
std::vector<std::string> Heard(EnterpriseList& list, const std::function<void()>& changes) {
  std::vector<std::string> heard;
  const auto note = [&](const char* what) {
    return [&heard, &list, what](std::size_t index, auto... cause) {
      std::string said =
          std::string(what) + " " + std::to_string(index) + " of " + std::to_string(list.Count());
      ((said += cause == EnterpriseList::Cause::ThisCopy ? " here" : " elsewhere"), ...);
      heard.push_back(said);
    };
  };
  EnterpriseList::Listener listener;
  listener.AboutToAdd = note("about to add");
  listener.Added = note("added");
  listener.AboutToRemove = note("about to remove");
  listener.Removed = note("removed");
  listener.AboutToReset = [&heard, &list] {
    heard.push_back("about to reset " + std::to_string(list.Count()));
  };
  listener.Reset = [&heard, &list] { heard.push_back("reset " + std::to_string(list.Count())); };
  list.SetListener(listener);
  changes();
  list.SetListener({});
  return heard;
}

TEST_F(EnterpriseListTest, ListenerHearsEveryChangeBeforeAndAfterIt) {
  WriteBytes(DataFile(), FileOf({SampleRecord(u"А"), SampleRecord(u"Б")}));
  EnterpriseList list(DataFile());
  EXPECT_EQ(Heard(list, [&] { list.LoadAll(); }),
            (std::vector<std::string>{"about to reset 0", "reset 2"}));
  EXPECT_EQ(Heard(list, [&] { list.AddEnterprise(SampleRecord(u"В")); }),
            (std::vector<std::string>{"about to add 2 of 2", "added 2 of 3"}));
  EXPECT_EQ(Heard(list, [&] { list.DeleteEnterprise(list.IdentityAt(1)); }),
            (std::vector<std::string>{"about to remove 1 of 3 here", "removed 1 of 2 here"}));
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"А", u"В"}));
  // A save tells nothing: the list does not change.
  EXPECT_EQ(Heard(list, [&] { list.SaveAll(); }), std::vector<std::string>{});
}

// Every listener hears a change, in the order they joined, once this copy's change has let the
// register's lock go: another copy that changes the register meanwhile does not wait for them.
TEST_F(EnterpriseListTest, ListenersHearTheirChangeInTurnWithTheLockLetGo) {
  WriteBytes(DataFile(), FileOf({SampleRecord(u"А")}));
  EnterpriseList list(DataFile());
  list.LoadAll();
  EnterpriseList other(DataFile());
  other.SetLockWait(std::chrono::milliseconds(200));
  std::vector<std::string> heard;
  const char16_t* otherAdds = nullptr;  // what the other copy adds when the next change is heard
  const auto listener = [&](const std::string& who) {
    const auto hear = [&, who](const char* what) {
      return [&, who, what](std::size_t, auto...) {
        heard.push_back(who + " " + what);
        if (!otherAdds || std::string(what) == "about to") return;
        try {
          other.AddEnterprise(SampleRecord(std::exchange(otherAdds, nullptr)));
        } catch (const RegisterBusy&) {
          heard.push_back("the lock still held");
        }
      };
    };
    EnterpriseList::Listener told;
    told.AboutToAdd = hear("about to");
    told.Added = hear("added");
    told.Removed = hear("removed");
    return told;
  };
  const EnterpriseList::ListenerId first = list.AddListener(listener("first"));
  list.AddListener(listener("second"));
  otherAdds = u"Чужое";
  list.AddEnterprise(SampleRecord(u"Б"));
  EXPECT_EQ(heard, (std::vector<std::string>{"first about to", "second about to", "first added",
                                             "second added"}));
  list.Follow();
  heard.clear();
  list.RemoveListener(first);
  otherAdds = u"Чужое 2";
  EXPECT_TRUE(list.DeleteEnterprise(list.IdentityAt(0)));
  EXPECT_EQ(heard, std::vector<std::string>{"second removed"});
  EXPECT_EQ(ReadBytes(DataFile()),
            FileOf({SampleRecord(u"Б"), SampleRecord(u"Чужое"), SampleRecord(u"Чужое 2")}));
}

TEST_F(EnterpriseListTest, FailedAdditionLeavesListFileAndTableAsTheyWere) {
  const Bytes before = FileOf({SampleRecord(u"Старое")});
  WriteBytes(DataFile(), before);
  FaultyFileSystem fs;
  EnterpriseList list(DataFile(), fs);
  list.LoadAll();
  fs.FailOn(FaultyFileSystem::Call::Write, oserror::kDiskFull);
  const auto heard = Heard(list, [&] {
    try {
      list.AddEnterprise(SampleRecord(u"Новое"));
      FAIL() << "no error";
    } catch (const IoError& error) {
      EXPECT_STREQ(error.what(), "Disk full");
    }
  });
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(heard, std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(DataFile()), before);
  EXPECT_EQ(m_folder.Entries(), std::vector<std::string>{"in.clt"});
  list.AddEnterprise(SampleRecord(u"Новое"));
  EXPECT_EQ(ReadBytes(DataFile()), FileOf({SampleRecord(u"Старое"), SampleRecord(u"Новое")}));
}

TEST_F(EnterpriseListTest, FolderNamedLikeTheDataFileIsAccessDenied) {
  std::filesystem::create_directory(DataFile());
  EnterpriseList list(DataFile());
  EXPECT_EQ(LoadCode(list), 5);
  try {
    list.AddEnterprise(SampleRecord(u"x"));
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_TRUE(std::filesystem::is_directory(DataFile()));
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(EnterpriseListTest, ReadFailureKeepsWholeRecordsAndNothingIsSavedFromThem) {
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < 300; ++i) records.push_back(SampleRecord(u"r", i));
  const Bytes original = FileOf(records);
  WriteBytes(DataFile(), original);

  FaultyFileSystem fs;
  fs.FailOn(FaultyFileSystem::Call::Read, oserror::kDeviceFailure, 2);  // the second block fails
  EnterpriseList list(DataFile(), fs);
  EXPECT_EQ(LoadCode(list), oserror::kDeviceFailure);
  EXPECT_EQ(list.Count(), 256u);  // the first block, read in full
  EXPECT_TRUE(list.PartlyLoaded());

  // A deletion, or a whole save, would lose the records not read: refused, nothing changed.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { list.DeleteEnterprise(list.IdentityAt(0)); }, [&] { list.SaveAll(); }}) {
    try {
      change();
      ADD_FAILURE() << "no refusal";
    } catch (const RegisterReadOnly& error) {
      EXPECT_STREQ(error.what(), kRegisterPartlyLoadedMessage);
    }
  }
  EXPECT_EQ(list.Count(), 256u);
  EXPECT_EQ(ReadBytes(DataFile()), original);

  // An addition goes after every record of the file.
  list.AddEnterprise(SampleRecord(u"new"));
  records.push_back(SampleRecord(u"new"));
  EXPECT_EQ(ReadBytes(DataFile()), FileOf(records));
  EXPECT_EQ(list.Count(), 257u);
  EXPECT_EQ(m_folder.Entries(), std::vector<std::string>{"in.clt"});
}

// However a load stops part of the way, the records read before stay in the list, and nothing
// the load missed is lost at the next change: an addition goes after every record of the file
// as it was opened; a file that is not as it was opened (it shrank under the load) is read anew
// whole first, which ends the partial load.
TEST_F(EnterpriseListTest, LoadStoppedByAnyErrorAppendsOrReadsTheFileAnew) {
  struct Case {
    const char* what;
    std::function<void(FaultyFileSystem&, EnterpriseList&)> arrange;
    std::size_t loaded;
    std::size_t listedAfter;  // after the addition
    bool partlyLoadedAfter;
  };
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < 300; ++i) records.push_back(SampleRecord(u"r", i));
  const Bytes original = FileOf(records);
  const Case cases[] = {
      {"read of the second block",
       [](FaultyFileSystem& fs, EnterpriseList&) {
         fs.FailOn(FaultyFileSystem::Call::Read, oserror::kDeviceFailure, 2);
       },
       256, 257, true},
      {"file shorter than its size",
       [&](FaultyFileSystem& fs, EnterpriseList&) {
         fs.ReportSize(original.size() + 5 * kEnterpriseRecordSize);
       },
       300, 301, false},
      {"out of memory part of the way",
       [](FaultyFileSystem& fs, EnterpriseList&) {
         fs.ThrowOutOfMemoryOn(FaultyFileSystem::Call::Read, 2);
       },
       256, 257, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, original);
    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    c.arrange(fs, list);
    EXPECT_ANY_THROW(list.LoadAll());
    EXPECT_EQ(list.Count(), c.loaded);
    fs.FailOn(FaultyFileSystem::Call::None, 0);
    EXPECT_TRUE(list.PartlyLoaded());
    fs.ReportRealSize();
    list.SetListener({});
    list.AddEnterprise(SampleRecord(u"new"));
    std::vector<EnterpriseRecord> after = records;
    after.push_back(SampleRecord(u"new"));
    EXPECT_EQ(ReadBytes(path), FileOf(after));
    EXPECT_EQ(list.Count(), c.listedAfter);
    EXPECT_EQ(list.PartlyLoaded(), c.partlyLoadedAfter);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

// A second list on the same data file stands for a second copy of the program: both write, and
// each takes in the other's changes before its own.
TEST_F(EnterpriseListTest, SecondCopyOnTheRegisterWritesToo) {
  struct Case {
    const char* what;
    bool fileAtStart;
  };
  const Case cases[] = {{"a register at start-up", true}, {"no file at start-up", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<EnterpriseRecord> records;
    if (c.fileAtStart) {
      records = {SampleRecord(u"a"), SampleRecord(u"b")};
      WriteBytes(path, FileOf(records));
    }
    EnterpriseList first(path);
    EnterpriseList second(path);
    EXPECT_EQ(LoadCode(first), c.fileAtStart ? 0 : kIoFileNotFound);
    EXPECT_EQ(LoadCode(second), c.fileAtStart ? 0 : kIoFileNotFound);
    EXPECT_FALSE(first.ReadOnly());
    EXPECT_FALSE(second.ReadOnly());

    first.AddEnterprise(SampleRecord(u"c"));
    second.AddEnterprise(SampleRecord(u"d"));  // after "c", which it had not seen
    records.push_back(SampleRecord(u"c"));
    records.push_back(SampleRecord(u"d"));
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_EQ(first.Follow(), EnterpriseList::Followed::Appended);
    EXPECT_TRUE(first.DeleteEnterprise(first.IdentityAt(0)));
    records.erase(records.begin());
    EXPECT_EQ(second.Follow(), EnterpriseList::Followed::Updated);
    EXPECT_EQ(first.Follow(), EnterpriseList::Followed::Unchanged);
    for (EnterpriseList* list : {&first, &second}) {
      std::vector<std::u16string> names;
      for (const auto& record : records) names.push_back(FromShortText(record.Name));
      EXPECT_EQ(Names(*list), names);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

// A copy that may not write the register's file follows it and refuses every change with its
// own message, changing nothing.
TEST_F(EnterpriseListTest, CopyThatMayNotWriteFollowsAndRefusesChanges) {
  const std::vector<EnterpriseRecord> records = {SampleRecord(u"a"), SampleRecord(u"b")};
  WriteBytes(DataFile(), FileOf(records));
  FaultyFileSystem fs;
  fs.FailOn(FaultyFileSystem::Call::Open,
            oserror::kAccessDenied);  // the open for reading and writing
  EnterpriseList list(DataFile(), fs);
  list.LoadAll();
  EXPECT_TRUE(list.ReadOnly());
  EXPECT_EQ(list.Count(), 2u);
  fs.FailOn(FaultyFileSystem::Call::Open, oserror::kAccessDenied);
  try {
    list.AddEnterprise(SampleRecord(u"x"));
    FAIL() << "no error";
  } catch (const RegisterReadOnly& error) {
    EXPECT_STREQ(error.what(), kRegisterReadOnlyMessage);
  }
  fs.FailOn(FaultyFileSystem::Call::Open, oserror::kAccessDenied);
  EXPECT_THROW(list.DeleteEnterprise(list.IdentityAt(0)), RegisterReadOnly);
  EXPECT_EQ(ReadBytes(DataFile()), FileOf(records));
  EXPECT_EQ(list.Count(), 2u);
  // It still follows what a copy that may write does.
  EnterpriseList writer(DataFile());
  writer.AddEnterprise(SampleRecord(u"c"));
  fs.FailOn(FaultyFileSystem::Call::Open, oserror::kAccessDenied);
  EXPECT_EQ(list.Follow(), EnterpriseList::Followed::Appended);
  EXPECT_EQ(list.Count(), 3u);
}

// Where the file system gives no locks, copies change the register as a lone copy would.
TEST_F(EnterpriseListTest, NoLocksOnTheFileSystemMeansNoReadOnlyCopy) {
  WriteBytes(DataFile(), {});
  FaultyFileSystem fs;
  fs.FailOn(FaultyFileSystem::Call::LockExclusive, ENOLCK);
  EnterpriseList list(DataFile(), fs);
  list.LoadAll();
  EXPECT_FALSE(list.ReadOnly());
  fs.FailOn(FaultyFileSystem::Call::LockExclusive, ENOLCK);
  list.AddEnterprise(SampleRecord(u"a"));
  EXPECT_EQ(ReadBytes(DataFile()), FileOf({SampleRecord(u"a")}));
}

// Each backup goes under the first free name; a backup never replaces an earlier one, and a file
// an earlier backup already holds is not kept twice.
TEST_F(EnterpriseListTest, BackupsNeverReplaceEachOther) {
  const Bytes original = FileOf({SampleRecord(u"a"), SampleRecord(u"b")});
  WriteBytes(DataFile(), original);
  RegisterBackups backups(SystemFileSystem(), DataFile().string());
  EXPECT_EQ(backups.KeepBackup(DataFile(), false).Path, m_folder / BackupName("in.clt", 0));
  const Bytes first = FileOf({SampleRecord(u"first")});
  WriteBytes(DataFile(), first);
  EXPECT_EQ(backups.KeepBackup(DataFile(), false).Path, m_folder / BackupName("in.clt", 1));
  EXPECT_EQ(ReadBytes(m_folder / BackupName("in.clt", 0)), original);
  EXPECT_EQ(ReadBytes(m_folder / BackupName("in.clt", 1)), first);

  // The user puts the original back from its backup: it is held already.
  WriteBytes(DataFile(), original);
  backups.KeepBackup(DataFile(), false);
  EXPECT_EQ(m_folder.Entries(),
            (std::vector<std::string>{"in.clt", BackupName("in.clt", 0), BackupName("in.clt", 1)}));
  EXPECT_EQ(ReadBytes(m_folder / BackupName("in.clt", 0)), original);
}

// A backup that cannot be a second name of the file, for whatever reason, is a copy.
TEST_F(EnterpriseListTest, BackupIsACopyWhenASecondNameFails) {
  const int errors[] = {EPERM, EXDEV, EMLINK, ENOTSUP, EIO};
  for (const int error : errors) {
    SCOPED_TRACE(error);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes original = FileOf({SampleRecord(u"a"), SampleRecord(u"b")});
    WriteBytes(path, original);
    FaultyFileSystem fs;
    fs.FailOn(FaultyFileSystem::Call::Link, error);
    RegisterBackups backups(fs, path.string());
    backups.KeepBackup(path, true);
    WriteBytes(path, {});
    EXPECT_EQ(ReadBytes(folder / BackupName("in.clt", 0)), original);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", BackupName("in.clt", 0)}));
  }
}

// An addition appends exactly the record a whole save would write; anything that makes the file
// differ from what was last read or written sends the addition back to a whole save.
// An addition joins the list once, after the write, and the file holds the record as a save would
// write it back: the bytes after each text zeroed, whether the record was appended or the whole
// register saved with it last, also past a full block of records.
TEST_F(EnterpriseListTest, AddedRecordIsStoredWithZeroedTailsAndJoinsOnce) {
  EnterpriseRecord added = SampleRecord(u"Новое", 7);
  for (const TextField field : kTextFields) {
    auto& bytes = (added.*RecordSlot(field)).Bytes;
    std::fill(bytes.begin() + 1 + bytes[0], bytes.end(), std::uint8_t{0xA5});
  }
  struct Case {
    const char* what;
    std::size_t loaded;
    bool fragment;  // a fragment after the records: the whole register is saved
  };
  const Case cases[] = {
      {"appended", 2, false},
      {"saved whole", 2, true},
      {"saved whole past a block", 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<EnterpriseRecord> records;
    for (std::size_t i = 0; i < c.loaded; ++i) {
      records.push_back(SampleRecord(u"№" + std::u16string(1, char16_t(u'А' + i % 32))));
    }
    Bytes bytes = FileOf(records);
    if (c.fragment) bytes.resize(bytes.size() + 100, 0x55);
    WriteBytes(path, bytes);
    EnterpriseList list(path);
    list.LoadAll();
    const std::string n = std::to_string(c.loaded);
    EXPECT_EQ(Heard(list, [&] { list.AddEnterprise(added); }),
              (std::vector<std::string>{"about to add " + n + " of " + n,
                                        "added " + n + " of " + std::to_string(c.loaded + 1)}));
    records.push_back(SampleRecord(u"Новое", 7));
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_EQ(list.At(c.loaded), Enterprise(added));
  }
}

namespace {

// What someone else does to a register of "a" and "b" between its load and an addition; each
// answers whether the records changed.
bool NothingChanged(const std::filesystem::path&) { return false; }

bool FragmentAppended(const std::filesystem::path& path) {
  Bytes bytes = ReadBytes(path);
  bytes.resize(bytes.size() + 100, 0x55);
  WriteBytes(path, bytes);
  return false;
}

bool RecordChangedInPlace(const std::filesystem::path& path) {
  WriteBytes(path, FileOf({SampleRecord(u"чужое"), SampleRecord(u"b")}));
  return true;
}

bool FileReplaced(const std::filesystem::path& path) {
  const Bytes bytes = FileOf({SampleRecord(u"чужое"), SampleRecord(u"b")});
  const std::filesystem::path other = path.string() + ".new";
  WriteBytes(other, bytes);
  std::error_code error;
  std::filesystem::rename(other, path, error);
#ifdef _WIN32
  // Windows refuses to replace a file that is open, unless the volume renames the POSIX way:
  // then the file stays as it was.
  if (error) {
    std::filesystem::remove(other);
    return false;
  }
#endif
  EXPECT_FALSE(error) << error.message();
  return true;
}

}  // namespace

TEST_F(EnterpriseListTest, AdditionAppendsOnlyWhileTheFileIsAsLastWritten) {
  struct Case {
    const char* what;
    bool (*meddle)(const std::filesystem::path&);
    bool rewrites;  // the addition writes the whole register anew
  };
  const Case cases[] = {
      {"nothing changed", NothingChanged, false},
      {"a fragment appended by someone else", FragmentAppended, true},
      {"a record changed in place by someone else", RecordChangedInPlace, false},
      {"the file replaced by someone else", FileReplaced, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf({SampleRecord(u"a"), SampleRecord(u"b")}));
    FaultyFileSystem fs;
    EnterpriseList list(path, fs);
    list.LoadAll();
    const bool changed = c.meddle(path);
    // A whole save creates a new file; an append does not.
    fs.FailOn(FaultyFileSystem::Call::Open, oserror::kDeviceFailure, 2);
    if (!c.rewrites) {
      list.AddEnterprise(SampleRecord(u"c"));
    } else {
      EXPECT_THROW(list.AddEnterprise(SampleRecord(u"c")), IoError);
      fs.FailOn(FaultyFileSystem::Call::None, 0);
      list.AddEnterprise(SampleRecord(u"c"));
    }
    // Either way the addition goes after what the file held, and the list is the file.
    const std::u16string first = changed ? u"чужое" : u"a";
    EXPECT_EQ(ReadBytes(path),
              FileOf({SampleRecord(first), SampleRecord(u"b"), SampleRecord(u"c")}));
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{first, u"b", u"c"}));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

#ifndef _WIN32
// Symbolic links and permission bits are POSIX matters: creating a link on Windows takes a
// privilege, and there a new version takes the security its folder gives new files.
TEST_F(EnterpriseListTest, SymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  std::filesystem::create_directory(m_folder / "real");
  WriteBytes(m_folder / "real" / "data.clt", FileOf({SampleRecord(u"a")}));
  std::filesystem::create_symlink("real/data.clt", DataFile());
  EnterpriseList list(DataFile());
  list.LoadAll();
  list.AddEnterprise(SampleRecord(u"b"));
  EXPECT_TRUE(std::filesystem::is_symlink(DataFile()));
  EXPECT_EQ(ReadBytes(m_folder / "real" / "data.clt"),
            FileOf({SampleRecord(u"a"), SampleRecord(u"b")}));
}

TEST_F(EnterpriseListTest, ReplacedFileKeepsItsPermissions) {
  WriteBytes(DataFile(), {});
  std::filesystem::permissions(DataFile(), std::filesystem::perms(0640));
  EnterpriseList list(DataFile());
  list.AddEnterprise(SampleRecord(u"a"));
  EXPECT_EQ(std::filesystem::status(DataFile()).permissions(), std::filesystem::perms(0640));
}
#else
// A new version put in place keeps what the user set on the file: hidden, not indexed, and the
// time it was created, as far as the file system holds them (wine on Linux, for one, keeps
// neither the "not indexed" mark nor a creation time set by a program).
TEST_F(EnterpriseListTest, ReplacedFileKeepsItsAttributesAndCreationTime) {
  const auto fileInfo = [](const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return data;
  };
  const auto sameTime = [](const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
  };
  // Whether this file system keeps a creation time that a program gives.
  const std::filesystem::path probe = m_folder / "probe";
  WriteBytes(probe, {});
  FILETIME early{};
  early.dwHighDateTime = 0x01D00000;
  {
    const HANDLE file =
        ::CreateFileW(probe.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::SetFileTime(file, &early, nullptr, nullptr);
    ::CloseHandle(file);
  }
  const bool keepsCreationTime = sameTime(fileInfo(probe).ftCreationTime, early);
  std::filesystem::remove(probe);

  // A fragment after the records: the deletion saves the whole register by a new version.
  Bytes two = FileOf({SampleRecord(u"a"), SampleRecord(u"b")});
  two.insert(two.end(), 100, 0x2A);
  WriteBytes(DataFile(), two);
  const DWORD given = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  ASSERT_TRUE(::SetFileAttributesW(DataFile().c_str(), given));
  const WIN32_FILE_ATTRIBUTE_DATA before = fileInfo(DataFile());
  ASSERT_TRUE(before.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  FileSystem::Status old;
  ASSERT_EQ(SystemFileSystem().GetPathStatus(DataFile(), old), 0);
  ::Sleep(20);  // a creation time given anew would differ

  EnterpriseList list(DataFile());
  list.LoadAll();
  list.DeleteEnterprise(list.IdentityAt(0));

  FileSystem::Status now;
  ASSERT_EQ(SystemFileSystem().GetPathStatus(DataFile(), now), 0);
  EXPECT_NE(now.FileNumber, old.FileNumber) << "a new version, not the old file rewritten";
  EXPECT_EQ(ReadBytes(DataFile()), FileOf({SampleRecord(u"b")}));
  const WIN32_FILE_ATTRIBUTE_DATA after = fileInfo(DataFile());
  EXPECT_EQ(after.dwFileAttributes & given, before.dwFileAttributes & given);
  if (keepsCreationTime) {
    EXPECT_TRUE(sameTime(after.ftCreationTime, before.ftCreationTime));
  }
}
#endif

TEST(IoErrorText, TextsForCodes) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {2, "File not found"},     {3, "Invalid file name - in.clt"}, {4, "Too many open files"},
      {5, "File access denied"}, {100, "Read beyond end of file"},  {101, "Disk full"},
      {27, "I/O error 27"},      {5000, "I/O error 5000"},
  };
  for (const auto& c : cases) EXPECT_EQ(IoError(c.code, "in.clt").what(), std::string(c.text));
}

TEST(IoErrorText, OperatingSystemCodes) {
  struct Case {
    int os;
    const char* text;
  };
#ifdef _WIN32
  // The system's numbers 2 to 5 are the register's own codes.
  const Case cases[] = {{ERROR_FILE_NOT_FOUND, "File not found"},
                        {ERROR_PATH_NOT_FOUND, "Invalid file name - in.clt"},
                        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
                        {ERROR_ACCESS_DENIED, "File access denied"},
                        {ERROR_DISK_FULL, "Disk full"},
                        {ERROR_HANDLE_DISK_FULL, "Disk full"},
                        {ERROR_SHARING_VIOLATION, "I/O error 32"},
                        {ERROR_INVALID_NAME, "I/O error 123"},
                        {ERROR_FILE_EXISTS, "I/O error 80"},
                        {ERROR_CRC, "I/O error 23"}};
#else
  const Case cases[] = {{ENOENT, "File not found"},
                        {ENAMETOOLONG, "Invalid file name - in.clt"},
                        {EMFILE, "Too many open files"},
                        {ENFILE, "Too many open files"},
                        {EACCES, "File access denied"},
                        {EPERM, "File access denied"},
                        {EROFS, "File access denied"},
                        {EISDIR, "File access denied"},
                        {ENXIO, "File access denied"},
                        {ENOSPC, "Disk full"},
                        {EFBIG, "I/O error 27"},
                        // EIO is 5 and ENETDOWN 100: their own numbers, not the texts of 5 and 100
                        {EIO, "I/O error 5"},
                        {ENETDOWN, "I/O error 100"}};
#endif
  for (const auto& c : cases) {
    try {
      ThrowOsError(c.os, "in.clt");
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()), c.text) << c.os;
    }
  }
}

}  // namespace
