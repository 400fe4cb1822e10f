// The change log where several users share a register: in a folder a group shares, every member
// who may write the register makes, extends and follows the log; a log put there by anyone who
// may not write the register is never followed, and the user hears of it once.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ChildProcess.h"
#include "registry/ChangeLog.h"
#include "registry/EnterpriseList.h"
#include "registry/FileHandles.h"
#include "support/TestFiles.h"

namespace {

constexpr char kOfficeGroup[] = "reestron-office";
constexpr uid_t kNobody = 65534;

bool Ran(const std::vector<std::string>& command) {
  return ExitCodeOf(ChildProcess::Exec(command).Wait()) == 0;
}

// The office's group and its members, made once on this machine; false when they cannot be.
bool MakeOffice(const std::vector<std::string>& members) {
  if (!::getgrnam(kOfficeGroup) && !Ran({"groupadd", kOfficeGroup})) return false;
  for (const std::string& member : members) {
    if (::getpwnam(member.c_str())) continue;
    if (!Ran({"useradd", "--no-create-home", "--no-user-group", "--gid", kOfficeGroup, "--shell",
              "/usr/sbin/nologin", member})) {
      return false;
    }
  }
  return true;
}

// Runs the body in a child process as the user, with the user's groups; answers its exit code.
int AsUser(const std::string& name, const std::function<int()>& body) {
  ChildProcess child = ChildProcess::Fork([&] {
    const struct passwd* user = ::getpwnam(name.c_str());
    if (!user || ::initgroups(name.c_str(), user->pw_gid) != 0 || ::setgid(user->pw_gid) != 0 ||
        ::setuid(user->pw_uid) != 0) {
      return kChildCannotTry;
    }
    return body();
  });
  return ExitCodeOf(child.Wait());
}

// One copy adds an enterprise while another follows: answers 0 when the follower took it in by
// the change log, without a whole read and without a word to the user.
int AddAndFollow(const std::filesystem::path& path, const std::u16string& name) {
  EnterpriseList follower(path);
  EnterpriseList writer(path);
  follower.LoadAll();
  writer.LoadAll();
  writer.AddEnterprise(SampleRecord(name));
  if (follower.Follow() != EnterpriseList::Followed::Appended) return 10;
  if (NamesOf(follower) != NamesOf(writer)) return 11;
  if (!follower.TakeNotice().empty() || !writer.TakeNotice().empty()) return 12;
  return 0;
}

struct stat EntryStatus(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Two copies on the register: the first is told `told` once, at its start, and each takes in the
// other's changes, whole.
void ExpectCopiesGoOnTold(const std::filesystem::path& path, const std::string& told) {
  EnterpriseList first(path);
  EnterpriseList second(path);
  first.LoadAll();
  second.LoadAll();
  EXPECT_EQ(first.TakeNotice(), told);
  second.TakeNotice();
  second.AddEnterprise(SampleRecord(u"D"));
  ASSERT_TRUE(second.DeleteEnterprise(second.IdentityAt(0)));
  EXPECT_EQ(first.Follow(), EnterpriseList::Followed::Reloaded);
  EXPECT_EQ(NamesOf(first), NamesInFile(path));
  EXPECT_EQ(NamesOf(first), NamesOf(second));
  EXPECT_EQ(first.TakeNotice(), "");
  EXPECT_EQ(second.TakeNotice(), "");
}

}  // namespace

// The register belongs to a third user, 0660, of the office's group, in a folder of the group
// that hands its group on: the first member to change it makes the log, the other extends it,
// and each follows the other's changes by it.
TEST(OfficeLog, GroupMembersMakeExtendAndFollowTheLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make users and run copies as them";
  const std::vector<std::string> members = {"reestron-anna", "reestron-boris"};
  if (!MakeOffice(members)) GTEST_SKIP() << "users and groups cannot be made here";
  const gid_t office = ::getgrnam(kOfficeGroup)->gr_gid;
  ScratchFolder folder;
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
  const auto shared = folder / "office";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, office), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
  const auto path = shared / "in.clt";
  WriteDataFile(path, SampleRegister(10, u"Завод"));
  ASSERT_EQ(::chown(path.c_str(), kNobody, office), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

  const auto log = ChangeLog::PathFor(path);
  EXPECT_EQ(AsUser(members[0], [&] { return AddAndFollow(path, u"Анна"); }), 0);
  ASSERT_TRUE(std::filesystem::exists(log));
  const struct stat made = EntryStatus(log);
  EXPECT_EQ(made.st_uid, ::getpwnam(members[0].c_str())->pw_uid);
  EXPECT_EQ(made.st_gid, office);
  EXPECT_EQ(made.st_mode & 07777, 0660u);

  EXPECT_EQ(AsUser(members[1], [&] { return AddAndFollow(path, u"Борис"); }), 0);
  EXPECT_EQ(EntryStatus(log).st_ino, made.st_ino);
  FileSystem::Status registerStatus;
  ASSERT_EQ(SystemFileSystem().GetPathStatus(path, registerStatus), 0);
  const auto entries = ChangeLog(SystemFileSystem()).Read(path, registerStatus).Entries;
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 2u);
  EXPECT_EQ(NamesInFile(path).size(), 12u);
}

// Whatever is put at the log's name in a folder anyone may write (sticky) before the first
// change, by a stranger or as no plain file, is never followed: the copies take in each other's
// changes by whole reads, and the user is told once, by the file's name and whose it is.
TEST(OfficeLog, ALogNotToBeTrustedIsSaidOnceAndTheCopyGoesOn) {
  const bool root = ::geteuid() == 0;
  const uid_t stranger = root ? kNobody : ::geteuid();
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& log)> plant;
    bool strangers;  // planted by someone who may not write the register
  };
  const auto strangers = [&](const std::filesystem::path& log) {
    ASSERT_EQ(::lchown(log.c_str(), stranger, stranger), 0);
  };
  const Case cases[] = {
      {"a file of a stranger's",
       [&](const auto& log) {
         WriteBytes(log, Bytes(16 + 1024 * 104, 0));
         strangers(log);
       },
       true},
      {"a pipe of a stranger's",
       [&](const auto& log) {
         ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
         strangers(log);
       },
       true},
      {"a folder of a stranger's",
       [&](const auto& log) {
         std::filesystem::create_directory(log);
         strangers(log);
       },
       true},
      {"a link of a stranger's",
       [&](const auto& log) {
         std::filesystem::create_symlink("elsewhere", log);
         strangers(log);
       },
       true},
      {"a link of the register's owner",
       [](const auto& log) { std::filesystem::create_symlink("elsewhere", log); }, false},
      {"a file of the register's owner that anyone may write",
       [](const auto& log) {
         WriteBytes(log, Bytes(16, 0));
         std::filesystem::permissions(log, std::filesystem::perms(0666));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.strangers && !root) continue;  // only root gives a file to another user
    ScratchFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(01777));
    const auto path = folder / "in.clt";
    WriteDataFile(path, NamedRecords({"A", "B", "C"}));
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    const auto log = ChangeLog::PathFor(path);
    c.plant(log);
    const struct stat planted = EntryStatus(log);

    std::string told = WithPath(
        c.strangers ? kChangeLogOfStrangerMessage : kChangeLogNotPlainMessage, Utf8Of(log));
    told.replace(told.find("%2"), 2, UserName(c.strangers ? stranger : ::geteuid()));
    ExpectCopiesGoOnTold(path, told);
    // What was planted is left as it was.
    EXPECT_EQ(EntryStatus(log).st_ino, planted.st_ino);
    EXPECT_EQ(EntryStatus(log).st_mode, planted.st_mode);
  }
}
