// Real faults of the operating system, each made in a child process so that the test process and
// the machine are left as they were: a file size limit, a small disk that fills up, a read-only
// mount and a user who may not write. Mounts live in the child's private mount namespace and
// vanish with it.

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/ChildProcess.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/Recovery.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/DyingFileSystem.h"
#include "support/TestFiles.h"

namespace {

// Runs the worker's "load, then add one enterprise" (or another of its commands) on the data
// file after prepare has run in the child; answers what it printed, or nothing when the child
// could not make its fault.
std::optional<std::string> LoadThenAdd(const std::filesystem::path& dataFile,
                                       const std::function<void()>& prepare,
                                       const std::string& work = "add") {
  std::vector<std::string> command{REGISTER_WORKER, work, dataFile.string()};
  if (work == "add") command.push_back("x");
  ChildProcess worker = ChildProcess::Exec(command, prepare);
  std::string output = worker.ReadAll();
  if (ExitCodeOf(worker.Wait()) == kChildCannotTry) return std::nullopt;
  return output;
}

// A private copy of the mount table for this process, so its mounts reach no one else.
void PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ::_exit(kChildCannotTry);
  }
}

// Why a test that makes its own mounts could not: root in a container may lack the right to.
std::string NoMountsHere() {
  return ::geteuid() != 0 ? "needs root, to mount a tmpfs or a bind mount in a private mount "
                            "namespace"
                          : "root here may not make a private mount namespace or mount in it "
                            "(a container without CAP_SYS_ADMIN)";
}

// The program itself ignores the signal a write past the limit raises: the child starts with the
// signal's default action, which would end it.
TEST(RealFaults, FileSizeLimitStopsTheSave) {
  struct Case {
    const char* what;
    const char* work;
    rlim_t limit;
  };
  // A write past the limit stores what fits, the next one fails with EFBIG.
  const Case cases[] = {
      {"new version, part of the way", "delete", 20000},
      {"new version, at the first byte", "delete", 0},
      {"append, part of the way", "add", 10 * kEnterpriseRecordSize + 1000},
      {"append, at the first byte", "add", 10 * kEnterpriseRecordSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes before = FileOf(SampleRegister(10, u"Завод"));
    WriteBytes(path, before);
    const auto output = LoadThenAdd(
        path,
        [&] {
          const rlimit limit{c.limit, c.limit};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          ::signal(SIGXFSZ, SIG_DFL);
        },
        c.work);
    EXPECT_EQ(output, "load: ok\n" + std::string(c.work) + ": I/O error 27\n");
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

TEST(RealFaults, DiskFillsUpPartOfTheWayThroughASave) {
  ScratchFolder folder;
  const auto disk = folder / "disk";
  const auto report = folder / "report";
  std::filesystem::create_directory(disk);
  std::filesystem::create_directory(report);
  const std::vector<EnterpriseRecord> records = SampleRegister(10, u"Завод");

  ChildProcess child = ChildProcess::Fork([&] {
    PrivateMounts();
    // 32 pages: the register takes 7 and the filler 20, so 5 are left for the new version's 7.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0) return kChildCannotTry;
    WriteBytes(disk / "in.clt", FileOf(records));
    WriteBytes(disk / "filler", Bytes(80 * 1024, 0x11));
    auto entries = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        // The change log beside a register is no leftover.
        if (entry.path().extension() == EndingOf(Sibling::ChangeLog)) continue;
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      std::string line;
      for (const auto& name : names) line += name + " ";
      return line;
    };

    EnterpriseList list(disk / "in.clt");
    list.LoadAll();
    const auto first = list.IdentityAt(0);
    try {
      list.DeleteEnterprise(first);
      std::printf("saved\n");
    } catch (const IoError& error) {
      std::printf("%s\n", error.what());
    }
    std::filesystem::copy_file(disk / "in.clt", report / "after-failure");
    std::printf("%s\n", entries().c_str());

    std::filesystem::remove(disk / "filler");
    list.DeleteEnterprise(first);
    std::filesystem::copy_file(disk / "in.clt", report / "after-retry");
    std::printf("%s\n", entries().c_str());
    return 0;
  });
  const std::string output = child.ReadAll();
  const int code = ExitCodeOf(child.Wait());
  if (code == kChildCannotTry) GTEST_SKIP() << NoMountsHere();
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(output, "Disk full\nfiller in.clt \nin.clt \n");
  EXPECT_EQ(ReadBytes(report / "after-failure"), FileOf(records));
  EXPECT_EQ(ReadBytes(report / "after-retry"),
            FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
}

TEST(RealFaults, ReadOnlyMountRefusesLoadAndSave) {
  struct Case {
    const char* what;
    bool withFile;
    std::string output;
  };
  // A register that may not be written is read, and followed, but never changed.
  const std::string refused = "add: " + std::string(kRegisterReadOnlyMessage) + "\n";
  const Case cases[] = {
      {"a register", true, "load: ok\n" + refused},
      {"no register yet", false, "load: File not found\n" + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes before = FileOf(SampleRegister(10, u"Завод"));
    if (c.withFile) WriteBytes(path, before);
    const std::string place = folder.Path().string();
    const auto output = LoadThenAdd(path, [&] {
      PrivateMounts();
      if (::mount(place.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, place.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
              0) {
        ::_exit(kChildCannotTry);
      }
    });
    if (!output) GTEST_SKIP() << NoMountsHere();
    EXPECT_EQ(*output, c.output);
    if (c.withFile) {
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    } else {
      EXPECT_TRUE(folder.Entries().empty());
    }
  }
}

// A folder for a worker that runs as another user: the worker's copy, a data folder, and a
// folder of that user's own for backups that cannot go beside the data file.
struct OtherUserSetUp {
  explicit OtherUserSetUp(const ScratchFolder& folder)
      : worker(folder / "register_worker"), data(folder / "data"), state(folder / "state") {
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    std::filesystem::copy_file(REGISTER_WORKER, worker);
    std::filesystem::permissions(worker, std::filesystem::perms(0755));
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(state);
    std::filesystem::permissions(state, std::filesystem::perms(0777));
  }
  // Runs the worker as uid:gid with the extra groups; answers what it printed.
  std::string Run(const std::string& user, const std::string& groups, const std::string& work,
                  bool* couldTry = nullptr) const {
    std::vector<std::string> command{"setpriv", "--reuid=" + user, "--regid=" + user};
    if (groups.empty()) {
      command.push_back("--clear-groups");
    } else {
      command.push_back("--groups=" + groups);
    }
    command.insert(command.end(), {worker.string(), work, (data / "in.clt").string()});
    if (work == "add") command.push_back("x");
    const std::string stateFolder = state.string();
    ChildProcess child =
        ChildProcess::Exec(command, [&] { ::setenv("XDG_STATE_HOME", stateFolder.c_str(), 1); });
    std::string output = child.ReadAll();
    const bool tried = ExitCodeOf(child.Wait()) != kChildCannotTry;
    if (couldTry) *couldTry = tried;
    return output;
  }
  // A copy of user 65534 that deletes the first enterprise of the register at `path`, killed
  // part of the way through its rewrite in place; answers its exit code (0: killed).
  int KillMidRewrite(const std::filesystem::path& path) const {
    const std::string stateFolder = state.string();
    ChildProcess member = ChildProcess::Fork([&] {
      ::setenv("XDG_STATE_HOME", stateFolder.c_str(), 1);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0) {
        return kChildCannotTry;
      }
      DyingFileSystem fs(path);
      fs.DieAfter(2820 * 300 + 100);
      EnterpriseList list(path, fs);
      list.LoadAll();
      list.DeleteEnterprise(list.IdentityAt(0));
      return 3;  // it should have died
    });
    member.ReadAll();
    return ExitCodeOf(member.Wait());
  }
  std::vector<std::string> Entries(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // The change log beside a register is no leftover.
      if (entry.path().extension() == EndingOf(Sibling::ChangeLog)) continue;
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path worker;
  std::filesystem::path data;
  std::filesystem::path state;
};

struct Identity {
  uid_t owner;
  gid_t group;
  mode_t mode;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino};
}

TEST(RealFaults, UserWhoMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  struct Case {
    const char* what;
    unsigned fileMode;  // 0: no data file
    unsigned folderMode;
    const char* work;
    std::string output;
  };
  // A file this user may not write is read and followed, but every change is refused.
  const std::string refused = "add: " + std::string(kRegisterReadOnlyMessage) + "\n";
  const Case cases[] = {
      {"file only root may write", 0644, 0755, "add", "load: ok\n" + refused},
      // The file is rewritten where it is, after a backup copy in the user's own folder.
      {"folder only root may write, addition", 0666, 0755, "add", "load: ok\nadd: ok\n"},
      {"folder only root may write, deletion", 0666, 0755, "delete", "load: ok\ndelete: ok\n"},
      // The new version could be put in place, but the file itself may not be written.
      {"file only root may write, in a folder anyone may write", 0644, 0777, "add",
       "load: ok\n" + refused},
      {"no file, folder only root may write", 0, 0755, "add", "load: File not found\n" + refused},
      {"anyone may write both, addition", 0666, 0777, "add", "load: ok\nadd: ok\n"},
      {"anyone may write both, deletion", 0666, 0777, "delete", "load: ok\ndelete: ok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    OtherUserSetUp setUp(folder);
    const auto path = setUp.data / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(10, u"Завод");
    if (c.fileMode) {
      WriteBytes(path, FileOf(records));
      std::filesystem::permissions(path, std::filesystem::perms(c.fileMode));
    }
    std::filesystem::permissions(setUp.data, std::filesystem::perms(c.folderMode));
    const Identity before = IdentityOf(path);

    bool tried = true;
    const std::string output = setUp.Run("65534", "", c.work, &tried);
    if (!tried) GTEST_SKIP() << "setpriv is not installed";
    EXPECT_EQ(output, c.output);

    const std::vector<std::string> entries = setUp.Entries(setUp.data);
    if (!c.fileMode) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    std::vector<EnterpriseRecord> after = records;
    if (std::string(c.output).ends_with("add: ok\n")) after.push_back(SampleRecord(u"x"));
    if (std::string(c.output).ends_with("delete: ok\n")) after.erase(after.begin());
    EXPECT_EQ(ReadBytes(path), FileOf(after));
    EXPECT_EQ(IdentityOf(path).mode, c.fileMode);
    EXPECT_EQ(IdentityOf(path).owner, before.owner);
    EXPECT_EQ(entries, std::vector<std::string>{"in.clt"});
    EXPECT_TRUE(setUp.Entries(setUp.state).empty() ||
                setUp.Entries(setUp.state) == std::vector<std::string>{"reestron"});
  }
}

// A register its owner may write but not read: no copy can take in what it holds, so none
// writes over it; every run's load fails and its addition is refused.
TEST(RealFaults, RegisterThatCannotBeReadIsNeverWrittenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  ScratchFolder folder;
  OtherUserSetUp setUp(folder);
  std::filesystem::permissions(setUp.data, std::filesystem::perms(0777));
  const auto path = setUp.data / "in.clt";
  const Bytes original = FileOf(SampleRegister(10, u"Завод"));
  WriteBytes(path, original);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  std::filesystem::permissions(path, std::filesystem::perms(0200));
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(setUp.Run("65534", "", "add"),
              "load: File access denied\nadd: " + std::string(kRegisterReadOnlyMessage) + "\n");
  }
  EXPECT_EQ(setUp.Entries(setUp.data), std::vector<std::string>{"in.clt"});
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(IdentityOf(path).mode, 0200u);
}

std::string AccessList(const std::filesystem::path& path) {
  ChildProcess child = ChildProcess::Exec({"getfacl", "--omit-header", path.string()});
  std::string text = child.ReadAll();
  child.Wait();
  return text;
}

// A save by root, or by a member of the file's group, leaves the file whose it was, with its
// mode bits and its access control list: root gives the new version the old owner, a group
// member cannot and rewrites the file in place.
TEST(RealFaults, OwnerGroupModeAndAccessListStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files as other users";
  struct Case {
    const char* what;
    const char* user;  // who saves
    const char* groups;
    unsigned folderMode;
    unsigned fileMode;
    bool withAccessList;
  };
  // With the list, the group bits show its mask (rw): a save that lost the list would leave a
  // file the group may write, where the group itself may only read.
  const Case cases[] = {
      {"root saves a register of uid 1000", "0", "0", 0755, 0640, false},
      {"root saves a register with an access control list", "0", "0", 0755, 0640, true},
      {"a member of the group saves", "1001", "1000", 0775, 0660, false},
      {"a member of the group saves, with an access control list", "1001", "1000", 0775, 0660,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    OtherUserSetUp setUp(folder);
    const auto path = setUp.data / "in.clt";
    const std::vector<EnterpriseRecord> records = SampleRegister(10, u"Завод");
    WriteBytes(path, FileOf(records));
    ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
    ASSERT_EQ(::chown(setUp.data.c_str(), 1000, 1000), 0);
    std::filesystem::permissions(setUp.data, std::filesystem::perms(c.folderMode));
    std::filesystem::permissions(path, std::filesystem::perms(c.fileMode));
    if (c.withAccessList) {
      ChildProcess setfacl = ChildProcess::Exec({"setfacl", "-m", "u:1002:rw", path.string()});
      setfacl.ReadAll();
      if (ExitCodeOf(setfacl.Wait()) != 0) GTEST_SKIP() << "setfacl failed or is not installed";
    }
    const Identity before = IdentityOf(path);
    const std::string accessBefore = AccessList(path);

    EXPECT_EQ(setUp.Run(c.user, c.groups, "delete"), "load: ok\ndelete: ok\n");
    const Identity after = IdentityOf(path);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(AccessList(path), accessBefore);
    EXPECT_EQ(ReadBytes(path),
              FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
    EXPECT_EQ(setUp.Entries(setUp.data), std::vector<std::string>{"in.clt"});
  }
}

// In a folder anyone may write and only owners may empty, a link to another file is followed
// only when it belongs to the user or to the folder's owner, whatever the machine's own setting;
// otherwise nothing is written, and the file it names keeps its bytes.
TEST(RealFaults, LinkPlantedInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own links as other users";
  struct Case {
    const char* what;
    uid_t linkOwner;
    uid_t folderOwner;
    const char* output;
    // The planted link is a folder on the way: the user's own link in.clt names a file through
    // it.
    bool throughFolder = false;
  };
  const Case cases[] = {
      {"link of another user", 1001, 0, "load: File access denied\nadd: File access denied\n"},
      {"link of the user", 0, 1002, "load: ok\nadd: ok\n"},
      {"link of the folder's owner", 1002, 1002, "load: ok\nadd: ok\n"},
      {"folder link of another user", 1001, 0,
       "load: File access denied\nadd: File access denied\n", true},
      {"folder link of the user", 0, 1002, "load: ok\nadd: ok\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto shared = folder / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    const auto victimFolder = folder / "victim";
    std::filesystem::create_directory(victimFolder);
    const auto victim = victimFolder / "in.clt";
    const Bytes victimBytes = FileOf(SampleRegister(10, u"Завод"));
    WriteBytes(victim, victimBytes);
    auto path = shared / "in.clt";
    const auto planted = c.throughFolder ? shared / "d" : path;
    std::filesystem::create_symlink(c.throughFolder ? victimFolder : victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
    if (c.throughFolder) {
      std::filesystem::create_directory(folder / "mine");
      path = folder / "mine" / "in.clt";
      std::filesystem::create_symlink(shared / "d" / "in.clt", path);
    }

    const auto output = LoadThenAdd(path, {});
    EXPECT_EQ(output, c.output);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    if (std::string(c.output).ends_with("add: ok\n")) {
      std::vector<EnterpriseRecord> after = SampleRegister(10, u"Завод");
      after.push_back(SampleRecord(u"x"));
      EXPECT_EQ(ReadBytes(victim), FileOf(after));
    } else {
      EXPECT_EQ(ReadBytes(victim), victimBytes);
    }
  }
}

// A disk that fills up in the middle of an appended record: the record's first bytes fit in
// the last page, the rest do not. The file is cut back and stays as it was.
TEST(RealFaults, DiskFillsUpInTheMiddleOfAnAppend) {
  ScratchFolder folder;
  const auto disk = folder / "disk";
  const auto report = folder / "report";
  std::filesystem::create_directory(disk);
  std::filesystem::create_directory(report);
  const std::vector<EnterpriseRecord> records = SampleRegister(10, u"Завод");

  ChildProcess child = ChildProcess::Fork([&] {
    PrivateMounts();
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0) return kChildCannotTry;
    WriteBytes(disk / "in.clt", FileOf(records));
    EnterpriseList list(disk / "in.clt");
    list.LoadAll();
    // Every free page taken: 28,200 bytes of records leave 472 bytes in their last page.
    {
      std::FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
      const Bytes page(4096, 0x11);
      while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
      }
      std::fclose(filler);
    }
    try {
      list.AddEnterprise(SampleRecord(u"x"));
      std::printf("added\n");
    } catch (const IoError& error) {
      std::printf("%s %zu\n", error.what(), list.Count());
    }
    std::filesystem::copy_file(disk / "in.clt", report / "after-failure");
    std::filesystem::remove(disk / "filler");
    list.AddEnterprise(SampleRecord(u"x"));
    std::filesystem::copy_file(disk / "in.clt", report / "after-retry");
    return 0;
  });
  const std::string output = child.ReadAll();
  const int code = ExitCodeOf(child.Wait());
  if (code == kChildCannotTry) GTEST_SKIP() << NoMountsHere();
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(output, "Disk full 10\n");
  EXPECT_EQ(ReadBytes(report / "after-failure"), FileOf(records));
  std::vector<EnterpriseRecord> after = records;
  after.push_back(SampleRecord(u"x"));
  EXPECT_EQ(ReadBytes(report / "after-retry"), FileOf(after));
}

// A register of 1000 enterprises that root owns and the group of user 65534 may write, in a folder
// anyone may write; answers its bytes.
Bytes MembersRegister(const OtherUserSetUp& setUp, const std::filesystem::path& path) {
  std::filesystem::permissions(setUp.data, std::filesystem::perms(0777));
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < 1000; ++i) records.push_back(SampleRecord(u"Завод", i));
  const Bytes bytes = FileOf(records);
  WriteBytes(path, bytes);
  EXPECT_EQ(::chown(path.c_str(), 0, 65534), 0);
  std::filesystem::permissions(path, std::filesystem::perms(0664));
  return bytes;
}

}  // namespace

// A group member's deletion in the owner's register, killed part of the way: the member's
// journal stays theirs alone. The owner's copy leaves the torn register and the journal as they
// are, opens read-only and says why; the member's next start puts the register back.
TEST(RealFaults, InterruptedRewriteOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  ScratchFolder folder;
  OtherUserSetUp setUp(folder);
  const auto path = setUp.data / "in.clt";
  const Bytes before = MembersRegister(setUp, path);

  ASSERT_EQ(setUp.KillMidRewrite(path), 0);
  const auto journal = setUp.data / JournalName("in.clt");
  ASSERT_EQ(setUp.Entries(setUp.data), (std::vector<std::string>{"in.clt", JournalName("in.clt")}));
  EXPECT_EQ(IdentityOf(journal).owner, 65534u);
  EXPECT_EQ(IdentityOf(journal).mode, 0600u);
  const Bytes torn = ReadBytes(path);
  const Bytes journalBytes = ReadBytes(journal);
  ASSERT_NE(torn, before);

  // The owner, as root: told, refused, nothing touched.
  const std::string refusal = kJournalOfAnotherUserMessage;
  EXPECT_EQ(LoadThenAdd(path, {}, "open"),
            "load: ok\ncount: 1000\nnotice: \nread-only: " + refusal + "\n");
  EXPECT_EQ(LoadThenAdd(path, {}), "load: ok\nadd: " + refusal + "\n");
  EXPECT_EQ(ReadBytes(path), torn);
  EXPECT_EQ(ReadBytes(journal), journalBytes);

  // The member: put back, told once, and the journal goes.
  EXPECT_EQ(setUp.Run("65534", "65534", "open"),
            "load: ok\ncount: 1000\nnotice: " + std::string(kRewriteUndoneMessage) + "\n");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(setUp.Entries(setUp.data), std::vector<std::string>{"in.clt"});
  EXPECT_EQ(LoadThenAdd(path, {}, "open"), "load: ok\ncount: 1000\nnotice: \n");
}

// A member's copy killed part of the way through a rewrite, undone by another copy of the same
// member that was running: that copy says another copy's change was undone, the owner (root) is
// never told of a change of theirs undone, and the member's next start tells them, once.
TEST(RealFaults, UndoneChangeToldToItsMakerAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  ScratchFolder folder;
  OtherUserSetUp setUp(folder);
  const auto path = setUp.data / "in.clt";
  const Bytes before = MembersRegister(setUp, path);

  const std::string state = setUp.state.string();
  ChildProcess running =
      ChildProcess::Exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          setUp.worker.string(), "session", path.string()},
                         [&] { ::setenv("XDG_STATE_HOME", state.c_str(), 1); });
  ASSERT_EQ(running.Ask("load"), "load: ok");
  ASSERT_EQ(setUp.KillMidRewrite(path), 0);
  EXPECT_EQ(running.Ask("follow"), "follow: reloaded");
  EXPECT_EQ(running.Ask("notice"), "notice: " + std::string(kRewriteElsewhereUndoneMessage));
  EXPECT_EQ(ReadBytes(path), before);
  running.WriteLine("quit");
  running.Wait();

  const auto opened = [](const std::string& notice) {
    return "load: ok\ncount: 1000\nnotice: " + notice + "\n";
  };
  // Root: nothing of theirs was undone.
  const std::optional<std::string> root = LoadThenAdd(path, {}, "open");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->starts_with(opened(""))) << *root;
  // The member: told at the next start, once; the journal goes.
  EXPECT_EQ(setUp.Run("65534", "65534", "open"), opened(kRewriteUndoneMessage));
  EXPECT_EQ(setUp.Entries(setUp.data), std::vector<std::string>{"in.clt"});
  EXPECT_EQ(setUp.Run("65534", "65534", "open"), opened(""));
  EXPECT_EQ(LoadThenAdd(path, {}, "open"), opened(""));
}

// Another user links a file of the register owner's that they may write as the journal, in a
// shared sticky folder, and writes into it a header naming the register and a record of theirs.
// The owner's start applies none of it: read-only, saying so, the register and the link as they
// were.
TEST(RealFaults, JournalForgedByALinkInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  ScratchFolder folder;
  const auto shared = folder / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
  std::filesystem::permissions(shared, std::filesystem::perms(01777));
  const auto worker = folder / "register_worker";
  std::filesystem::copy_file(REGISTER_WORKER, worker);
  std::filesystem::permissions(worker, std::filesystem::perms(0755));
  const auto path = shared / "in.clt";
  const Bytes owned = FileOf(SampleRegister(10, u"Завод"));
  WriteBytes(path, owned);
  ASSERT_EQ(::chown(path.c_str(), 1001, 1001), 0);
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  const auto notes = shared / "notes.txt";
  WriteBytes(notes, {});
  ASSERT_EQ(::chown(notes.c_str(), 1001, 1001), 0);
  std::filesystem::permissions(notes, std::filesystem::perms(0666));

  // The attacker, uid 65534: the link, then the forged journal through it.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  JournalHeader header;
  header.RegisterPath = path.string();
  header.Device = st.st_dev;
  header.FileNumber = st.st_ino;
  const Bytes theirs = FileOf({SampleRecord(u"чужая")});
  header.OldSize = theirs.size();
  std::string forged = header.Encode();
  forged.append(theirs.begin(), theirs.end());
  const auto journal = shared / JournalName("in.clt");
  ChildProcess attacker = ChildProcess::Fork([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      return kChildCannotTry;
    }
    if (::link(notes.c_str(), journal.c_str()) != 0) return 4;
    std::FILE* file = std::fopen(journal.c_str(), "wb");
    if (!file) return 5;
    const bool written = std::fwrite(forged.data(), 1, forged.size(), file) == forged.size();
    return std::fclose(file) == 0 && written ? 0 : 6;
  });
  const int made = ExitCodeOf(attacker.Wait());
  if (made == 4) GTEST_SKIP() << "the system's protection of hard links refused the link";
  ASSERT_EQ(made, 0);

  ChildProcess owner =
      ChildProcess::Exec({"setpriv", "--reuid=1001", "--regid=1001", "--clear-groups",
                          worker.string(), "add", path.string(), "x"});
  const std::string output = owner.ReadAll();
  owner.Wait();
  std::string refusal = kJournalNotAppliedMessage;
  refusal.replace(refusal.find("%1"), 2, journal.string());
  EXPECT_EQ(output, "load: ok\nadd: " + refusal + "\n");
  EXPECT_EQ(ReadBytes(path), owned);
  EXPECT_EQ(ReadBytes(journal), Bytes(forged.begin(), forged.end()));
  EXPECT_EQ(std::filesystem::hard_link_count(journal), 2u);
}
