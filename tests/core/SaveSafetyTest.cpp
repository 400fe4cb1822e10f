// What keeps a register whole and private when saves are killed, files change behind the
// program's back, two copies start without a file, or the folder takes no new names: the journal
// of a rewrite in place and its roll-back, backups of files the program has not seen, the lock
// taken at the first write, the private folders backups go to, and files readable by their owner
// alone while they are written. POSIX: child processes, modes and owners.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/ChildProcess.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/Recovery.h"
#include "registry/RegisterBackups.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/ClosedFolderFileSystem.h"
#include "support/DyingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TestFiles.h"

namespace {}  // namespace

namespace {

// Sets an environment variable for as long as it lives (unsets it for nullptr).
class ScopedEnvironment final {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// The folders a test's private copies go to: a state folder and a temporary space of its own.
struct PrivateFolders {
  explicit PrivateFolders(const ScratchFolder& folder)
      : state(folder / "state"),
        temporary(folder / "temporary"),
        stateEnvironment("XDG_STATE_HOME", state.c_str()),
        temporaryEnvironment("TMPDIR", temporary.c_str()) {
    std::filesystem::create_directory(state);
    std::filesystem::create_directory(temporary);
  }
  std::filesystem::path state;
  std::filesystem::path temporary;
  ScopedEnvironment stateEnvironment;
  ScopedEnvironment temporaryEnvironment;
  std::filesystem::path Own() const { return state / "reestron"; }
  std::filesystem::path InTemporary() const {
    return temporary / ("reestron-" + std::to_string(::geteuid()));
  }
};

std::vector<std::string> EntriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The change log beside a register is no leftover.
    if (entry.path().extension() == EndingOf(Sibling::ChangeLog)) continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Deletes the first enterprise of the register in a child process that dies part of the way:
// when `arm` says.
void DeleteAndDie(const std::filesystem::path& path,
                  const std::function<void(DyingFileSystem&)>& arm) {
  ChildProcess child = ChildProcess::Fork([&] {
    DyingFileSystem fs(path);
    arm(fs);
    EnterpriseList list(path, fs);
    list.LoadAll();
    list.DeleteEnterprise(list.IdentityAt(0));
    return 3;  // it should have died
  });
  child.ReadAll();
  EXPECT_EQ(ExitCodeOf(child.Wait()), 0);
}

}  // namespace

// A rewrite in place that dies at any moment leaves its journal; the next open puts the old
// bytes back before reading and tells the user, and goes on telling at every open until the user
// has read it (a copy killed after its restore), when the journal goes. Both kinds: a deletion's
// move of the records after the deleted one, and a save of the whole register in place (a
// deletion from a file with a fragment after its records).
TEST(Journal, KilledRewriteInPlaceIsRolledBackAtTheNextOpen) {
  struct Case {
    const char* what;
    std::function<void(DyingFileSystem&)> arm;
    bool torn;   // the register is neither before nor after when killed
    bool whole;  // a save of the whole register, not a move
  };
  const auto named = [](DyingFileSystem& fs) { fs.DieAsTheJournalIsNamed(); };
  const auto goes = [](DyingFileSystem& fs) { fs.DieAsTheJournalGoes(); };
  const Case cases[] = {
      {"as the journal takes its name, its temporary name left", named, false, false},
      {"before the first byte", [](DyingFileSystem& fs) { fs.DieAfter(0); }, false, false},
      {"in the middle of a record", [](DyingFileSystem& fs) { fs.DieAfter(2820 * 100 + 1000); },
       true, false},
      {"on a page of its own", [](DyingFileSystem& fs) { fs.DieAfter(4096 * 300); }, true, false},
      {"with every byte written", goes, false, false},
      {"whole: as the journal takes its name", named, false, true},
      {"whole: in the middle of a record",
       [](DyingFileSystem& fs) { fs.DieAfter(2820 * 100 + 1000); }, true, true},
      {"whole: with every byte written", goes, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    const auto path = folder / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(1000);
    Bytes before = FileOf(records);
    if (c.whole) before.insert(before.end(), 100, 0x2A);
    const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
    WriteBytes(path, before);
    std::filesystem::create_hard_link(path, folder / "second-name.clt");

    DeleteAndDie(path, c.arm);
    std::vector<std::string> left = folder.Entries();
    std::erase_if(left, [](const std::string& name) { return IsTemporaryName(name, "in.clt"); });
    EXPECT_EQ(left, (std::vector<std::string>{"in.clt", JournalName("in.clt"), "second-name.clt"}));
    const Bytes killed = ReadBytes(path);
    EXPECT_EQ(killed != before && killed != after, c.torn);

    // Restored, and the copy ends before the user reads the notice: the next start tells again.
    for (int start = 0; start < 2; ++start) {
      EnterpriseList list(path);
      list.LoadAll();
      EXPECT_EQ(list.TakeNotice(), kRewriteUndoneMessage);
      EXPECT_FALSE(list.ReadOnly());
      EXPECT_EQ(list.Count(), records.size());
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_EQ(folder.Entries(),
                (std::vector<std::string>{"in.clt", JournalName("in.clt"), "second-name.clt"}));
    }
    EnterpriseList list(path);
    list.LoadAll();
    EXPECT_EQ(list.TakeNotice(), kRewriteUndoneMessage);
    list.NoticeShown();
    EXPECT_EQ(ReadBytes(folder / "second-name.clt"), before);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", "second-name.clt"}));
    // The register goes on as usual: the deletion again, now complete.
    list.DeleteEnterprise(list.IdentityAt(0));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(list.TakeNotice(), "");
    EnterpriseList next(path);
    next.LoadAll();
    EXPECT_EQ(next.TakeNotice(), "");
  }
}

namespace {

// The header of a journal of the register, as the program writes it, followed by `bytes`.
Bytes JournalOf(const std::filesystem::path& path, const Bytes& bytes) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  JournalHeader header;
  header.RegisterPath = std::filesystem::absolute(path).lexically_normal().string();
  header.Device = st.st_dev;
  header.FileNumber = st.st_ino;
  header.OldSize = bytes.size();
  const std::string encoded = header.Encode();
  Bytes journal(encoded.begin(), encoded.end());
  journal.insert(journal.end(), bytes.begin(), bytes.end());
  return journal;
}

// A journal left by a killed rewrite, meddled with before the next start.
struct MeddledJournal {
  const char* name;
  std::function<void(const std::filesystem::path& journal)> meddle;
  std::optional<std::string> refusal;  // %1: the journal's path; nothing: left alone
  bool needsRoot = false;
};

void PrintTo(const MeddledJournal& row, std::ostream* out) { *out << row.name; }

const MeddledJournal kMeddledJournals[] = {
    {"CutShort",
     [](const std::filesystem::path& journal) {
       std::filesystem::resize_file(journal, std::filesystem::file_size(journal) / 2);
     },
     kJournalNotAppliedMessage},
    {"OfTheFileThatWasThereBefore",
     [](const std::filesystem::path& journal) {
       // The register replaced by another file under the same name, with other bytes.
       const auto path = journal.parent_path() / "in.clt";
       std::filesystem::remove(path);
       WriteBytes(path, FileOf(SampleRegister(7)));
     },
     kJournalOfAnotherFileMessage},
    {"ALink",
     [](const std::filesystem::path& journal) {
       std::filesystem::rename(journal, journal.string() + ".real");
       std::filesystem::create_symlink(journal.string() + ".real", journal);
     },
     kJournalNotAppliedMessage},
    {"ForgedByASecondNameOfAFileOfTheUsers",
     [](const std::filesystem::path& journal) {
       // Someone who may write a file of the user's names it as the journal and writes into
       // it a header naming the register and one record of theirs.
       const auto path = journal.parent_path() / "in.clt";
       const auto other = journal.parent_path() / "notes.txt";
       WriteBytes(other, JournalOf(path, FileOf({SampleRecord(u"чужая")})));
       std::filesystem::remove(journal);
       std::filesystem::create_hard_link(other, journal);
     },
     kJournalNotAppliedMessage},
    {"AnotherUsers",
     [](const std::filesystem::path& journal) {
       ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
     },
     kJournalOfAnotherUserMessage, true},
};

class JournalNotApplied : public ::testing::TestWithParam<MeddledJournal> {
 protected:
  // A register with a second name (so it is rewritten in place) killed in the middle of a
  // deletion's rewrite: its journal is there.
  void SetUp() override {
    if (GetParam().needsRoot && ::geteuid() != 0) {
      GTEST_SKIP() << "needs root to give the journal to another user";
    }
    WriteBytes(path, FileOf(SampleRegister(300)));
    std::filesystem::create_hard_link(path, folder / "second-name.clt");
    DeleteAndDie(path, [](DyingFileSystem& fs) { fs.DieAfter(2820 * 100 + 1000); });
    ASSERT_TRUE(std::filesystem::exists(journal));
  }

  // The copy is read-only, says why, and refuses an addition with the same words.
  static void ExpectRefused(EnterpriseList& list, const std::string& refusal) {
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_EQ(list.ReadOnlyReason(), refusal);
    try {
      list.AddEnterprise(SampleRecord(u"x"));
      ADD_FAILURE() << "no refusal";
    } catch (const RegisterReadOnly& error) {
      EXPECT_EQ(error.what(), refusal);
    }
  }

  ScratchFolder folder;
  ScratchFolder privateRoot;
  PrivateFolders own{privateRoot};
  const std::filesystem::path path = folder / "in.clt";
  const std::filesystem::path journal = folder / JournalName("in.clt");
};

}  // namespace

// A journal is applied only when it is a plain file of this user's own with one name and a whole
// journal of this very file. One that is not this user's to apply, or that is another file's
// (neither its identity nor its bytes are this file's), leaves the register as it is and the copy
// read-only, saying why.
TEST_P(JournalNotApplied, LeavesTheRegisterAsItIs) {
  GetParam().meddle(journal);
  if (HasFatalFailure()) return;
  const Bytes killed = ReadBytes(path);
  const Bytes journalBytes = ReadBytes(journal);

  EnterpriseList list(path);
  list.LoadAll();
  EXPECT_EQ(list.TakeNotice(), "");
  EXPECT_EQ(ReadBytes(path), killed);
  EXPECT_EQ(ReadBytes(journal), journalBytes);
  if (!GetParam().refusal) {
    EXPECT_FALSE(list.ReadOnly());
    return;
  }
  std::string refusal = *GetParam().refusal;
  if (const auto at = refusal.find("%1"); at != std::string::npos) {
    refusal.replace(at, 2, journal.string());
  }
  ExpectRefused(list, refusal);
  EXPECT_EQ(ReadBytes(path), killed);
  EXPECT_EQ(ReadBytes(journal), journalBytes);
}

// Only this user's own whole journal of this very file is applied.
INSTANTIATE_TEST_SUITE_P(Journal, JournalNotApplied, ::testing::ValuesIn(kMeddledJournals),
                         [](const auto& row) { return std::string(row.param.name); });

namespace {

// A register whose rewrite was killed, changed or moved before the next start.
struct ChangedSince {
  const char* name;
  // Answers the register's path from now on.
  std::function<std::filesystem::path(const std::filesystem::path& path, const Bytes& before)>
      meddle;
  bool changed;
};

void PrintTo(const ChangedSince& row, std::ostream* out) { *out << row.name; }

const ChangedSince kChangedSince[] = {
    {"AnOlderRegisterCopiedOverIt",
     [](const std::filesystem::path& path, const Bytes& before) {
       WriteBytes(path, Bytes(before.begin(), before.begin() + 2820 * 10));
       return path;
     },
     true},
    {"AnAdditionThroughItsSecondName",
     [](const std::filesystem::path& path, const Bytes&) {
       EnterpriseList second(path.parent_path() / "second-name.clt");
       second.LoadAll();
       second.AddEnterprise(SampleRecord(u"позже"));
       return path;
     },
     true},
    {"ItsFolderRenamed",
     [](const std::filesystem::path& path, const Bytes&) {
       const auto moved = path.parent_path().string() + "-moved";
       std::filesystem::rename(path.parent_path(), moved);
       return std::filesystem::path(moved) / "in.clt";
     },
     false},
};

class JournalOfAFileChangedSince : public ::testing::TestWithParam<ChangedSince> {
 protected:
  // A register of 1000 with a second name, killed in the middle of a deletion's rewrite.
  void SetUp() override {
    std::filesystem::create_directory(root / "data");
    WriteBytes(path, before);
    std::filesystem::create_hard_link(path, root / "data" / "second-name.clt");
    DeleteAndDie(path, [](DyingFileSystem& fs) { fs.DieAfter(4096 * 100 + 1000); });
  }

  ScratchFolder root;
  ScratchFolder privateRoot;
  PrivateFolders own{privateRoot};
  const std::filesystem::path path = root / "data" / "in.clt";
  const Bytes before = FileOf(SampleRegister(1000));
};

}  // namespace

// The journal of a file changed after the interruption (an older register copied over it, an
// addition through a second name that knows nothing of the journal) keeps the changed file as a
// backup before it puts anything back, and says where; a file reached under a new path (its
// folder renamed) is still the file the journal was made for.
TEST_P(JournalOfAFileChangedSince, KeepsItBeforeTheRestore) {
  const ChangedSince& c = GetParam();
  const std::filesystem::path now = c.meddle(path, before);
  const Bytes changed = ReadBytes(now);

  const auto folder = now.parent_path();
  std::string notice = kRewriteUndoneMessage;
  if (c.changed) {
    notice = kRewriteUndoneChangedKeptMessage;
    notice.replace(notice.find("%1"), 2, (folder / BackupName("in.clt", 0)).string());
  }
  // The copy that restores it ends before the user read the notice: the next start tells it
  // again, and changes nothing.
  for (int start = 0; start < 2; ++start) {
    EnterpriseList list(now);
    list.LoadAll();
    EXPECT_EQ(list.TakeNotice(), notice);
    EXPECT_FALSE(list.ReadOnly());
    EXPECT_EQ(ReadBytes(now), before);
    if (c.changed) {
      EXPECT_EQ(ReadBytes(folder / BackupName("in.clt", 0)), changed);
    }
    if (start == 1) list.NoticeShown();
  }
  EXPECT_EQ(EntriesOf(folder),
            c.changed
                ? (std::vector<std::string>{"in.clt", BackupName("in.clt", 0), "second-name.clt"})
                : (std::vector<std::string>{"in.clt", "second-name.clt"}));
}

// The journal of a file changed since is kept before the restore.
INSTANTIATE_TEST_SUITE_P(Journal, JournalOfAFileChangedSince, ::testing::ValuesIn(kChangedSince),
                         [](const auto& row) { return std::string(row.param.name); });

// A backup is counted on only when it is this user's own plain file with one name: a file of the
// same bytes that someone else could remove is no backup, and a new one is made.
TEST(UnseenFile, OnlyABackupOfTheUsersOwnIsCountedOn) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& backup)> plant;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a second name elsewhere",
       [](const std::filesystem::path& backup) {
         std::filesystem::create_hard_link(backup, backup.parent_path() / "elsewhere");
       }},
      {"another user's",
       [](const std::filesystem::path& backup) {
         ASSERT_EQ(::chown(backup.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("%s: skipped, needs root to give the backup to another user\n", c.what);
      continue;
    }
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes bytes = FileOf(SampleRegister(5));
    WriteBytes(path, bytes);
    WriteBytes(folder / BackupName("in.clt", 0), bytes);
    c.plant(folder / BackupName("in.clt", 0));
    RegisterBackups backups(SystemFileSystem(), path.string());
    EXPECT_EQ(backups.KeepBackup(path, false).Path, folder / BackupName("in.clt", 1));
    EXPECT_EQ(ReadBytes(folder / BackupName("in.clt", 1)), bytes);
  }
}

// A file that is not what this program last read or wrote is kept as a backup before a save
// writes over it, and the user is told where; a file it has seen is written over without one.
TEST(UnseenFile, IsKeptAsABackupBeforeItIsWrittenOver) {
  struct Case {
    const char* what;
    bool startWithFile;
    // Run between the start and the addition; answers the bytes that must survive.
    std::function<Bytes(const std::filesystem::path&)> meddle;
  };
  const Case cases[] = {
      {"appeared after a start without it", false,
       [](const std::filesystem::path& path) {
         const Bytes bytes = FileOf(SampleRegister(1000));
         WriteBytes(path, bytes);
         return bytes;
       }},
      {"changed by another program", true,
       [](const std::filesystem::path& path) {
         const Bytes bytes = FileOf({SampleRecord(u"чужое"), SampleRecord(u"b")});
         WriteBytes(path, bytes);
         return bytes;
       }},
      {"as this program last wrote it", true, [](const std::filesystem::path&) { return Bytes{}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    const auto path = folder / "in.clt";
    if (c.startWithFile) WriteBytes(path, FileOf(SampleRegister(2)));
    EnterpriseList list(path);
    try {
      list.LoadAll();
    } catch (const IoError&) {
    }
    const Bytes unseen = c.meddle(path);
    list.AddEnterprise(SampleRecord(u"x"));

    // What the file held is taken in first, and the addition goes after it: nothing is written
    // over unseen, so no backup is due.
    Bytes expected =
        unseen.empty() ? FileOf(c.startWithFile ? SampleRegister(2) : SampleRegister(0)) : unseen;
    expected.resize(expected.size() / kEnterpriseRecordSize * kEnterpriseRecordSize);
    const Bytes added = FileOf({SampleRecord(u"x")});
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    EXPECT_EQ(list.TakeNotice(), "");
    EXPECT_EQ(list.Count(), expected.size() / kEnterpriseRecordSize);
  }
}

// Two copies that both started without the file: the first to write makes it, the other takes
// it in before its own addition, and nothing of either is lost or removed.
TEST(TwoCopies, BothStartedWithoutTheFileBothWrite) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  EnterpriseList first(path);
  EnterpriseList second(path);
  for (EnterpriseList* list : {&first, &second}) {
    EXPECT_THROW(list->LoadAll(), IoError);
  }
  first.AddEnterprise(SampleRecord(u"первая"));
  second.AddEnterprise(SampleRecord(u"вторая"));
  EXPECT_FALSE(second.ReadOnly());
  first.AddEnterprise(SampleRecord(u"первая 2"));
  first.DeleteEnterprise(first.IdentityAt(0));
  EXPECT_EQ(ReadBytes(path), FileOf({SampleRecord(u"вторая"), SampleRecord(u"первая 2")}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  EXPECT_EQ(second.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(second.Count(), 2u);
}

// Where the register's folder takes no new names, backups and journals go to the user's state
// folder under the register's full path, so two registers never share a name; a state folder that
// is not the user's own and closed gives way to one in the temporary space, and with neither the
// save fails with the true reason. Leftovers of this register's killed copies there go; those
// of another register stay.
enum class Where { State, Temporary, Nowhere };
struct PrivateFolderCase {
  const char* what;
  std::function<void(const PrivateFolders&)> prepare;
  Where where;
};

// Two registers, "one" and "two", each in a folder of its own; their names as a private folder
// spells them.
struct TwoRegisters {
  explicit TwoRegisters(const ScratchFolder& folder) {
    for (const char* name : {"one", "two"}) {
      std::filesystem::create_directory(folder / name);
      paths.push_back(folder / name / "in.clt");
      std::string base = paths.back().string();
      for (std::size_t at = 0; (at = base.find('/', at)) != std::string::npos;) {
        base.replace(at, 1, "%2F");
      }
      names.push_back(base);
    }
  }
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> names;
};

// Writes the register, then keeps a backup of it and saves it whole, in a folder that takes no
// new names (so the save is in place and its journal goes to the private folder too): both are
// refused when no private folder is usable.
void KeepABackupAndSave(const std::filesystem::path& path, const Bytes& bytes, Where where) {
  WriteBytes(path, bytes);
  ClosedFolderFileSystem fs(path.parent_path());
  EnterpriseList list(path, fs);
  list.LoadAll();
  RegisterBackups backups(fs, path.string());
  if (where == Where::Nowhere) {
    try {
      backups.KeepBackup(path, false);
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_STREQ(error.what(), "File access denied");
    }
    EXPECT_THROW(list.SaveAll(), IoError);
  } else {
    backups.KeepBackup(path, false);
    list.SaveAll();
  }
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(EntriesOf(path.parent_path()), std::vector<std::string>{"in.clt"});
}

void SendBackupsAway(const std::vector<PrivateFolderCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    c.prepare(own);
    const std::vector<std::string> stateBefore = EntriesOf(own.Own());
    const std::filesystem::path kept = c.where == Where::State ? own.Own() : own.InTemporary();
    // A killed save of another register's, which is no leftover of these.
    const std::string othersLeftover = TemporaryName("%2Fother%2Fin.clt");
    // What killed copies left: of register one, and of a register elsewhere.
    const TwoRegisters registers(folder);
    const auto& names = registers.names;
    if (c.where == Where::State) {
      std::filesystem::create_directories(kept);
      std::filesystem::permissions(kept, std::filesystem::perms(0700));
      WriteBytes(kept / TemporaryName(names[0]), Bytes(10, 0xEE));
      WriteBytes(kept / othersLeftover, Bytes(10, 0xEE));
    }
    std::vector<Bytes> before;
    for (std::size_t i = 0; i < registers.paths.size(); ++i) {
      before.push_back(FileOf(SampleRegister(3 + i)));
      KeepABackupAndSave(registers.paths[i], before.back(), c.where);
    }
    EXPECT_EQ(EntriesOf(own.Own()),
              c.where == Where::State
                  ? (std::vector<std::string>{othersLeftover, BackupName(names[0], 0),
                                              BackupName(names[1], 0)})
                  : stateBefore);
    if (c.where == Where::Nowhere) continue;
    for (std::size_t i = 0; i < registers.paths.size(); ++i) {
      EXPECT_EQ(ReadBytes(kept / BackupName(names[i], 0)), before[i]);
    }
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0700));
  }
}

TEST(PrivateFolder, CopiesNameTheirRegisterAndGoOnlyWhereOthersCannotLook) {
  const auto unusable = [](const PrivateFolders& own, const char* variable) {
    // A folder that cannot be made, even by root: it would be under a plain file.
    WriteBytes(own.state.parent_path() / "plain", {});
    ::setenv(variable, (own.state.parent_path() / "plain" / "x").c_str(), 1);
  };
  const std::vector<PrivateFolderCase> cases = {
      {"the state folder", [](const PrivateFolders&) {}, Where::State},
      {"a state folder open to others",
       [](const PrivateFolders& own) {
         std::filesystem::create_directory(own.Own());
         std::filesystem::permissions(own.Own(), std::filesystem::perms(0777));
       },
       Where::Temporary},
      {"a state folder that is a link",
       [](const PrivateFolders& own) {
         std::filesystem::create_directory(own.state / "elsewhere");
         std::filesystem::permissions(own.state / "elsewhere", std::filesystem::perms(0700));
         std::filesystem::create_directory_symlink(own.state / "elsewhere", own.Own());
       },
       Where::Temporary},
      {"a state folder reached through a link of this user's",
       [](const PrivateFolders& own) {
         const std::filesystem::path real = own.state.parent_path() / "real";
         std::filesystem::create_directory(real);
         std::filesystem::remove(own.state);
         std::filesystem::create_directory_symlink(real, own.state);
       },
       Where::State},
      {"a folder on the way that others may write",
       [](const PrivateFolders& own) {
         std::filesystem::permissions(own.state, std::filesystem::perms(0777));
       },
       Where::Temporary},
      {"a folder on the way that others may write, each only their own names",
       [](const PrivateFolders& own) {
         std::filesystem::permissions(own.state, std::filesystem::perms(01777));
       },
       Where::State},
      {"no state folder", [&](const PrivateFolders& own) { unusable(own, "XDG_STATE_HOME"); },
       Where::Temporary},
      {"no private folder at all",
       [&](const PrivateFolders& own) {
         unusable(own, "XDG_STATE_HOME");
         unusable(own, "TMPDIR");
       },
       Where::Nowhere},
  };
  SendBackupsAway(cases);
}

// Every folder and link on the way to a private folder must be one that only this user or the
// system may change: another user's folder, or another user's link in a folder anyone may
// write, makes the place unusable, even where the last part is right.
TEST(PrivateFolder, AnotherUsersFolderOrLinkOnTheWayIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own folders and links as other users";
  // Another user's folders and links; the state folder's variable names a link in a folder
  // anyone may write that only owners may empty, as the temporary space is.
  const auto linkedState = [](const PrivateFolders& own, const std::filesystem::path& to,
                              uid_t linkOwner) {
    const std::filesystem::path shared = own.state.parent_path() / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    std::filesystem::create_directory_symlink(to, shared / "state");
    ASSERT_EQ(::lchown((shared / "state").c_str(), linkOwner, linkOwner), 0);
    ::setenv("XDG_STATE_HOME", (shared / "state").c_str(), 1);
  };
  const auto folderOf = [](const std::filesystem::path& folder, uid_t owner, unsigned mode) {
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    std::filesystem::permissions(folder, std::filesystem::perms(mode));
  };
  const uid_t another = 65534;
  std::vector<PrivateFolderCase> cases;
  cases.push_back({"a state folder of another user",
                   [&](const PrivateFolders& own) { folderOf(own.Own(), another, 0700); },
                   Where::Temporary});
  cases.push_back({"a folder of another user's on the way",
                   [&](const PrivateFolders& own) { folderOf(own.state, another, 0755); },
                   Where::Temporary});
  cases.push_back({"a linked state folder: this user's link to another user's open folder",
                   [&](const PrivateFolders& own) {
                     const auto theirs = own.state.parent_path() / "theirs";
                     folderOf(theirs, another, 0777);
                     linkedState(own, theirs, ::geteuid());
                   },
                   Where::Temporary});
  cases.push_back({"a linked state folder: another user's link to this user's folder",
                   [&](const PrivateFolders& own) { linkedState(own, own.state, another); },
                   Where::Temporary});
  cases.push_back({"a linked state folder: this user's link to this user's folder",
                   [&](const PrivateFolders& own) { linkedState(own, own.state, ::geteuid()); },
                   Where::State});
  SendBackupsAway(cases);
}

// Nothing a save makes is readable by others while it is written: the new version, the backup
// copy and the journal are created for their owner only and get the register's owner, group,
// access list and mode only once they hold all of it. A backup keeps them.
TEST(PrivateWhileWritten, NoNewFileIsOpenToOthersBeforeItIsWhole) {
  // Checks, at every write to a file other than the register itself, that nobody but its owner
  // may read it.
  class Watcher final : public ForwardingFileSystem {
   public:
    int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
      Status status;
      if (GetStatus(handle, status) == 0 && status.FileNumber != RegisterNumber &&
          (status.Permissions & 077) != 0) {
        ++OpenToOthers;
      }
      ++Writes;
      return ForwardingFileSystem::Write(handle, buffer, size, done);
    }
    // A second name is not wanted here: the backup is a copy.
    int Link(const std::filesystem::path&, const std::filesystem::path&) override { return EPERM; }
    std::uint64_t RegisterNumber = 0;
    int OpenToOthers = 0;
    int Writes = 0;
  };
  struct Case {
    const char* what;
    bool secondName;  // rewritten in place
  };
  for (const Case c : {Case{"a new version put in place", false},
                       Case{"a rewrite in place under a journal", true}}) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(SampleRegister(300)));
    std::filesystem::permissions(path, std::filesystem::perms(0664));
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    if (c.secondName) std::filesystem::create_hard_link(path, folder / "second-name.clt");
    Watcher fs;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    fs.RegisterNumber = st.st_ino;
    EnterpriseList list(path, fs);
    list.LoadAll();
    RegisterBackups(fs, path.string()).KeepBackup(path, false);
    list.SaveAll();
    EXPECT_GT(fs.Writes, 0);
    EXPECT_EQ(fs.OpenToOthers, 0);
    struct stat backup {};
    ASSERT_EQ(::stat((folder / BackupName("in.clt", 0)).c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 07777, 0664u);
    EXPECT_EQ(backup.st_uid, st.st_uid);
    EXPECT_EQ(backup.st_gid, st.st_gid);
  }
}
