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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ChildProcess.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/RegisterBackups.h"
#include "registry/RegisterFile.h"
#include "support/DyingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/TestFiles.h"

namespace {

std::vector<EnterpriseRecord> Records(int count) {
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(SampleRecord(u"запись", i));
  return records;
}

}  // namespace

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
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A folder that takes no new names, as one the user may not write (root may write any).
class ClosedFolderFileSystem final : public ForwardingFileSystem {
 public:
  explicit ClosedFolderFileSystem(std::filesystem::path closed) : m_closed(std::move(closed)) {}
  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (mode == OpenMode::CreateExclusive && Closed(path)) return EACCES;
    return ForwardingFileSystem::Open(path, mode, handle, permissions);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return Closed(newPath) ? EACCES : ForwardingFileSystem::Link(existing, newPath);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return Closed(to) ? EACCES : ForwardingFileSystem::Rename(from, to);
  }

 private:
  bool Closed(const std::filesystem::path& path) const {
    return std::filesystem::absolute(path).parent_path() == std::filesystem::absolute(m_closed);
  }
  std::filesystem::path m_closed;
};

// Deletes the first enterprise of the register in a child process that dies part of the way.
void DeleteAndDie(const std::filesystem::path& path, std::optional<std::size_t> bytes) {
  ChildProcess child = ChildProcess::Fork([&] {
    DyingFileSystem fs(path);
    if (bytes) {
      fs.DieAfter(*bytes);
    } else {
      fs.DieAsTheJournalGoes();
    }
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
// bytes back before reading, removes the journal and tells the user. The journal of another file,
// or one cut short, is never applied.
TEST(Journal, KilledRewriteInPlaceIsRolledBackAtTheNextOpen) {
  struct Case {
    const char* what;
    std::optional<std::size_t> bytes;  // nothing: killed as the journal goes
    bool torn;                         // the register is neither before nor after when killed
  };
  const Case cases[] = {
      {"before the first byte", 0, false},
      {"in the middle of a record", 2820 * 100 + 1000, true},
      {"with every byte written", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    const auto path = folder / "in.clt";
    const std::vector<EnterpriseRecord> records = Records(300);
    const Bytes before = FileOf(records);
    const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
    WriteBytes(path, before);
    std::filesystem::create_hard_link(path, folder / "second-name.clt");

    DeleteAndDie(path, c.bytes);
    EXPECT_EQ(folder.Entries(),
              (std::vector<std::string>{"in.clt", "in.clt.journal", "second-name.clt"}));
    const Bytes killed = ReadBytes(path);
    EXPECT_EQ(killed != before && killed != after, c.torn);

    EnterpriseList list(path);
    list.LoadAll();
    EXPECT_EQ(list.TakeNotice(), kRewriteUndoneMessage);
    EXPECT_EQ(list.Count(), records.size());
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ReadBytes(folder / "second-name.clt"), before);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.clt", "second-name.clt"}));
    // The register goes on as usual: the deletion again, now complete.
    list.DeleteEnterprise(list.IdentityAt(0));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(list.TakeNotice(), "");
  }
}

TEST(Journal, OnlyTheWholeJournalOfThisVeryFileIsApplied) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& journal)> meddle;
  };
  const Case cases[] = {
      {"cut short",
       [](const std::filesystem::path& journal) {
         std::filesystem::resize_file(journal, std::filesystem::file_size(journal) - 1);
       }},
      {"of the file that was there before",
       [](const std::filesystem::path& journal) {
         // The register replaced by another file under the same name.
         const auto path = journal.parent_path() / "in.clt";
         const Bytes bytes = ReadBytes(path);
         std::filesystem::remove(path);
         WriteBytes(path, bytes);
       }},
      {"a link",
       [](const std::filesystem::path& journal) {
         std::filesystem::rename(journal, journal.string() + ".real");
         std::filesystem::create_symlink(journal.string() + ".real", journal);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(Records(300)));
    std::filesystem::create_hard_link(path, folder / "second-name.clt");
    DeleteAndDie(path, 2820 * 100 + 1000);
    const auto journal = folder / "in.clt.journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    c.meddle(journal);
    const Bytes killed = ReadBytes(path);

    EnterpriseList list(path);
    list.LoadAll();
    EXPECT_EQ(list.TakeNotice(), "");
    EXPECT_EQ(ReadBytes(path), killed);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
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
         const Bytes bytes = FileOf(Records(1000));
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
    if (c.startWithFile) WriteBytes(path, FileOf(Records(2)));
    EnterpriseList list(path);
    try {
      list.LoadAll();
    } catch (const IoError&) {
    }
    const Bytes unseen = c.meddle(path);
    list.AddEnterprise(SampleRecord(u"x"));

    // What the file held is taken in first, and the addition goes after it: nothing is written
    // over unseen, so no backup is due.
    Bytes expected = unseen.empty() ? FileOf(c.startWithFile ? Records(2) : Records(0)) : unseen;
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
  EXPECT_EQ(second.Follow(), EnterpriseList::Followed::Reloaded);
  EXPECT_EQ(second.Count(), 2u);
}

// Where the register's folder takes no new names, backups and journals go to the user's state
// folder under the register's full path, so two registers never share a name; a state folder that
// is not the user's own and closed gives way to one in the temporary space, and with neither the
// save fails with the true reason. Leftovers of this register's killed copies there go; those
// of another register stay.
TEST(PrivateFolder, CopiesNameTheirRegisterAndGoOnlyWhereOthersCannotLook) {
  enum class Where { State, Temporary, Nowhere };
  struct Case {
    const char* what;
    std::function<void(const PrivateFolders&)> prepare;
    Where where;
  };
  const auto unusable = [](const PrivateFolders& own, const char* variable) {
    // A folder that cannot be made, even by root: it would be under a plain file.
    WriteBytes(own.state.parent_path() / "plain", {});
    ::setenv(variable, (own.state.parent_path() / "plain" / "x").c_str(), 1);
  };
  std::vector<Case> cases = {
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
      {"no state folder", [&](const PrivateFolders& own) { unusable(own, "XDG_STATE_HOME"); },
       Where::Temporary},
      {"no private folder at all",
       [&](const PrivateFolders& own) {
         unusable(own, "XDG_STATE_HOME");
         unusable(own, "TMPDIR");
       },
       Where::Nowhere},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a state folder of another user",
                     [](const PrivateFolders& own) {
                       std::filesystem::create_directory(own.Own());
                       std::filesystem::permissions(own.Own(), std::filesystem::perms(0700));
                       ASSERT_EQ(::chown(own.Own().c_str(), 65534, 65534), 0);
                     },
                     Where::Temporary});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ScratchFolder privateRoot;
    PrivateFolders own(privateRoot);
    c.prepare(own);
    const std::vector<std::string> stateBefore = EntriesOf(own.Own());
    const std::filesystem::path kept = c.where == Where::State ? own.Own() : own.InTemporary();
    // What killed copies left: of register one, and of a register elsewhere.
    std::vector<std::string> names;
    std::vector<Bytes> before;
    std::vector<std::filesystem::path> registers;
    for (const char* name : {"one", "two"}) {
      std::filesystem::create_directory(folder / name);
      registers.push_back(folder / name / "in.clt");
      std::string base = registers.back().string();
      for (std::size_t at = 0; (at = base.find('/', at)) != std::string::npos;) {
        base.replace(at, 1, "%2F");
      }
      names.push_back(base);
    }
    if (c.where == Where::State) {
      std::filesystem::create_directories(kept);
      std::filesystem::permissions(kept, std::filesystem::perms(0700));
      WriteBytes(kept / (names[0] + ".~abcdefgh.tmp"), Bytes(10, 0xEE));
      WriteBytes(kept / "%2Fother%2Fin.clt.~abcdefgh.tmp", Bytes(10, 0xEE));
    }
    for (std::size_t i = 0; i < registers.size(); ++i) {
      const auto& path = registers[i];
      before.push_back(FileOf(Records(static_cast<int>(3 + i))));
      WriteBytes(path, before.back());
      ClosedFolderFileSystem fs(path.parent_path());
      EnterpriseList list(path, fs);
      list.LoadAll();
      // A backup of the register, then a whole save of it (in place: the folder takes no new
      // names, so its journal goes to the private folder too).
      RegisterBackups backups(fs, path.string());
      if (c.where == Where::Nowhere) {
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
      EXPECT_EQ(ReadBytes(path), before.back());
      EXPECT_EQ(EntriesOf(path.parent_path()), std::vector<std::string>{"in.clt"});
    }
    EXPECT_EQ(EntriesOf(own.Own()),
              c.where == Where::State
                  ? (std::vector<std::string>{"%2Fother%2Fin.clt.~abcdefgh.tmp", names[0] + ".bak",
                                              names[1] + ".bak"})
                  : stateBefore);
    if (c.where == Where::Nowhere) continue;
    for (std::size_t i = 0; i < registers.size(); ++i) {
      EXPECT_EQ(ReadBytes(kept / (names[i] + ".bak")), before[i]);
    }
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0700));
  }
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
    WriteBytes(path, FileOf(Records(300)));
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
    ASSERT_EQ(::stat((folder / "in.clt.bak").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 07777, 0664u);
    EXPECT_EQ(backup.st_uid, st.st_uid);
    EXPECT_EQ(backup.st_gid, st.st_gid);
  }
}
