// Copies that follow one register: each takes in exactly what the others changed, by the change
// log where it accounts for the file and by a whole read where it does not, never guesses, never
// shows a file half rewritten, and never writes from a view that is stale.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry/ChangeLog.h"
#include "registry/EnterpriseList.h"
#include "registry/FileHandles.h"
#include "registry/SiblingNames.h"
#include "support/TestFiles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::vector<std::string> Register(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("G" + std::to_string(100 + i));
  return names;
}

void Remove(std::vector<std::string>& names, const std::string& name) {
  names.erase(std::find(names.begin(), names.end(), name));
}

// Where the enterprise of this name is in the list.
EnterpriseList::EnterpriseIdentity Chosen(const EnterpriseList& list, const std::string& name) {
  const auto names = NamesOf(list);
  const auto at = std::find(names.begin(), names.end(), name);
  EXPECT_NE(at, names.end()) << name;
  return list.IdentityAt(static_cast<std::size_t>(at - names.begin()));
}

// Counts what a list told its listener.
struct Told {
  int Added = 0;
  std::vector<std::size_t> Removed;
  std::vector<EnterpriseList::Cause> Causes;
  int Resets = 0;
  EnterpriseList::Listener Listener() {
    EnterpriseList::Listener listener;
    listener.Added = [this](std::size_t) { ++Added; };
    listener.Removed = [this](std::size_t index, EnterpriseList::Cause cause) {
      Removed.push_back(index);
      Causes.push_back(cause);
    };
    listener.Reset = [this] { ++Resets; };
    return listener;
  }
};

// The file rewritten by a program that knows nothing of the log: a record in the middle changed
// in place and one appended, the size growing as an addition's would.
void ChangeBehindTheLog(const std::filesystem::path& path, std::size_t index,
                        const EnterpriseRecord& changed, const EnterpriseRecord& appended) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(index * kEnterpriseRecordSize));
  file.write(reinterpret_cast<const char*>(&changed), sizeof changed);
  file.seekp(0, std::ios::end);
  file.write(reinterpret_cast<const char*>(&appended), sizeof appended);
}

}  // namespace

// Two copies, one deleting and adding while the other's view grows stale, on a register that is
// saved by a new version and on one that is rewritten in place (a second name): the stale copy
// takes in exactly what happened, even where a rewrite left a record identical to the one it
// last knew at that place, and its own deletion then removes only what it chose.
TEST(Following, StaleCopyTakesInExactlyWhatChanged) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "rewritten in place" : "saved by a new version");
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<std::string> names = Register(20);
    WriteDataFile(path, NamedRecords(names));
    if (inPlace) std::filesystem::create_hard_link(path, folder / "second-name.clt");
    EnterpriseList d(path);
    EnterpriseList c(path);
    d.LoadAll();
    c.LoadAll();

    d.AddEnterprise(SampleRecord(u"DUP"));
    names.push_back("DUP");
    EXPECT_EQ(c.Follow(), EnterpriseList::Followed::Appended);
    const auto chosen = Chosen(c, "G103");  // chosen in C, whose question stays open

    ASSERT_TRUE(d.DeleteEnterprise(Chosen(d, "G110")));
    d.AddEnterprise(SampleRecord(u"DUP"));
    d.AddEnterprise(SampleRecord(u"D-EXTRA"));
    Remove(names, "G110");
    names.push_back("DUP");
    names.push_back("D-EXTRA");
    ASSERT_EQ(NamesInFile(path), names);

    ASSERT_TRUE(c.DeleteEnterprise(chosen));
    Remove(names, "G103");
    EXPECT_EQ(NamesInFile(path), names);
    EXPECT_EQ(NamesOf(c), names);
    EXPECT_NE(d.Follow(), EnterpriseList::Followed::Unchanged);
    EXPECT_EQ(NamesOf(d), names);
  }
}

// What another copy did reaches a follower as what it was: a deletion as the removal of that
// row, additions as rows added, and nothing read anew whole.
TEST(Following, DeletionsElsewhereArriveAsRemovedRows) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  std::vector<std::string> names = Register(10);
  WriteDataFile(path, NamedRecords(names));
  EnterpriseList writer(path);
  EnterpriseList follower(path);
  writer.LoadAll();
  follower.LoadAll();
  Told told;
  follower.SetListener(told.Listener());

  ASSERT_TRUE(writer.DeleteEnterprise(Chosen(writer, "G103")));
  writer.AddEnterprise(SampleRecord(u"X"));
  writer.AddEnterprise(SampleRecord(u"Y"));
  ASSERT_TRUE(writer.DeleteEnterprise(Chosen(writer, "X")));
  ASSERT_TRUE(writer.DeleteEnterprise(Chosen(writer, "G100")));
  for (const char* gone : {"G103", "G100"}) Remove(names, gone);
  names.push_back("Y");

  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(NamesOf(follower), names);
  EXPECT_EQ(told.Removed, (std::vector<std::size_t>{3, 0}));
  EXPECT_EQ(told.Causes, std::vector<EnterpriseList::Cause>(2, EnterpriseList::Cause::AnotherCopy));
  EXPECT_EQ(told.Added, 1);
  EXPECT_EQ(told.Resets, 0);
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Unchanged);
}

namespace {

// What copy A does while copy B's question is open, and what B's deletion of its pinned row
// then comes to.
struct TwinCase {
  const char* Name;
  std::size_t Chosen;                 // the row B pins: 2 is the first twin, 3 the second
  std::vector<std::size_t> DeletedA;  // the rows A deletes, one after another
  bool TwinAdded;                     // A then adds another twin
  bool LogRemoved;                    // and the change log goes: B reads the file anew whole
  bool Deleted;
  std::vector<std::string> After;
  std::vector<EnterpriseList::Cause> Told;  // the causes of the removals B is told meanwhile
};

void RunTwinCase(const TwinCase& test) {
  SCOPED_TRACE(test.Name);
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteDataFile(path, NamedRecords({"G100", "G101"}));
  EnterpriseList a(path);
  EnterpriseList b(path);
  a.LoadAll();
  b.LoadAll();
  a.AddEnterprise(SampleRecord(u"TWIN"));
  a.AddEnterprise(SampleRecord(u"TWIN"));
  ASSERT_EQ(b.Follow(), EnterpriseList::Followed::Appended);
  const EnterpriseList::PinId pin = b.Pin(test.Chosen);

  for (const std::size_t row : test.DeletedA) ASSERT_TRUE(a.DeleteEnterprise(a.IdentityAt(row)));
  if (test.TwinAdded) a.AddEnterprise(SampleRecord(u"TWIN"));
  if (test.LogRemoved) std::filesystem::remove(ChangeLog::PathFor(path));
  Told told;
  b.SetListener(told.Listener());
  EXPECT_EQ(b.DeleteEnterprise(pin), test.Deleted);
  EXPECT_EQ(told.Causes, test.Told);
  EXPECT_FALSE(b.Pinned(pin));
  EXPECT_EQ(NamesInFile(path), test.After);
  EXPECT_EQ(NamesOf(b), test.After);
  b.Unpin(pin);
}

}  // namespace

// A deletion takes the very enterprise chosen, though byte for byte twins of it stand beside it:
// copy B pins one of two twins (its question open), copy A changes the register meanwhile, and
// B's deletion follows the pin through what it takes in. Where the pinned twin itself went, B
// deletes nothing (another twin that came since is not it); where the list had to be read anew
// whole, the twin is found again as the n-th of its kind. The chosen twin's going, taken in under
// B's own deletion, is told as B's.
TEST(Following, DeletionTakesThePinnedTwin) {
  constexpr auto here = EnterpriseList::Cause::ThisCopy;
  constexpr auto there = EnterpriseList::Cause::AnotherCopy;
  const TwinCase cases[] = {
      {"the other twin deleted before it",
       3,
       {2},
       false,
       false,
       true,
       {"G100", "G101"},
       {there, here}},
      {"the chosen twin deleted", 3, {3}, false, false, false, {"G100", "G101", "TWIN"}, {here}},
      {"the first twin chosen and deleted, a twin added after",
       2,
       {2},
       true,
       false,
       false,
       {"G100", "G101", "TWIN", "TWIN"},
       {here}},
      {"a row above deleted, the chosen twin too, a twin added",
       3,
       {0, 2},
       true,
       false,
       false,
       {"G101", "TWIN", "TWIN"},
       {there, here}},
      {"a row above deleted with no log to follow by",
       3,
       {0},
       false,
       true,
       true,
       {"G101", "TWIN"},
       {here}},
  };
  for (const TwinCase& test : cases) RunTwinCase(test);
}

// A pin moves up as rows before it leave, stays as rows join after it, is empty once its own row
// leaves, and after a whole read finds its twin again; other pins are not disturbed.
TEST(Following, PinsFollowTheirRows) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteDataFile(path, NamedRecords({"G100", "TWIN", "G102", "TWIN", "G104"}));
  EnterpriseList a(path);
  EnterpriseList b(path);
  a.LoadAll();
  b.LoadAll();
  const EnterpriseList::PinId secondTwin = b.Pin(3);
  const EnterpriseList::PinId last = b.Pin(4);
  EXPECT_THROW(b.Pin(5), std::out_of_range);

  ASSERT_TRUE(a.DeleteEnterprise(a.IdentityAt(0)));
  a.AddEnterprise(SampleRecord(u"G105"));
  ASSERT_EQ(b.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(b.Pinned(secondTwin), 2u);
  EXPECT_EQ(b.Pinned(last), 3u);

  ASSERT_TRUE(a.DeleteEnterprise(a.IdentityAt(3)));
  ASSERT_EQ(b.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(b.Pinned(secondTwin), 2u);
  EXPECT_FALSE(b.Pinned(last));

  // Read anew whole (a row between the twins gone, with no log): the second twin is found again.
  ASSERT_TRUE(a.DeleteEnterprise(a.IdentityAt(1)));
  std::filesystem::remove(ChangeLog::PathFor(path));
  ASSERT_EQ(b.Follow(), EnterpriseList::Followed::Reloaded);
  EXPECT_EQ(NamesOf(b), (std::vector<std::string>{"TWIN", "TWIN", "G105"}));
  EXPECT_EQ(b.Pinned(secondTwin), 1u);
  b.Unpin(secondTwin);
  EXPECT_FALSE(b.Pinned(secondTwin));
}

// Whatever the log does not account for is read anew whole: a change by a program that knows
// nothing of it (a record changed in the middle, one appended: the size grows as an addition's
// would), a log that is gone or damaged, a log that is not the register owner's to keep.
TEST(Following, ChangesTheLogDoesNotAccountForAreReadWhole) {
  enum class Tamper { BehindTheLog, LogRemoved, LogDamaged, LogALink };
  for (const Tamper tamper :
       {Tamper::BehindTheLog, Tamper::LogRemoved, Tamper::LogDamaged, Tamper::LogALink}) {
    SCOPED_TRACE(static_cast<int>(tamper));
#ifdef _WIN32
    // Links need rights an ordinary Windows user lacks.
    if (tamper == Tamper::LogALink) continue;
#endif
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    std::vector<std::string> names = Register(6);
    WriteDataFile(path, NamedRecords(names));
    EnterpriseList writer(path);
    EnterpriseList follower(path);
    writer.LoadAll();
    follower.LoadAll();
    writer.AddEnterprise(SampleRecord(u"A"));
    ASSERT_EQ(follower.Follow(), EnterpriseList::Followed::Appended);
    const auto log = ChangeLog::PathFor(path);
    ASSERT_TRUE(std::filesystem::exists(log));

    switch (tamper) {
      case Tamper::BehindTheLog:
        ChangeBehindTheLog(path, 2, SampleRecord(u"CHANGED"), SampleRecord(u"B"));
        names[2] = "CHANGED";
        names.push_back("A");
        names.push_back("B");
        break;
      case Tamper::LogRemoved:
      case Tamper::LogDamaged:
      case Tamper::LogALink:
        ASSERT_TRUE(writer.DeleteEnterprise(Chosen(writer, "G101")));
        names.push_back("A");
        Remove(names, "G101");
        if (tamper == Tamper::LogRemoved) {
          std::filesystem::remove(log);
        } else if (tamper == Tamper::LogDamaged) {
          // Every slot after the header written over, as a disk error would leave it.
          std::fstream file(log, std::ios::in | std::ios::out | std::ios::binary);
          file.seekp(16);
          const std::string junk(4 * 104, '\x55');
          file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        } else {
          std::filesystem::rename(log, folder / "elsewhere");
          std::filesystem::create_symlink(folder / "elsewhere", log);
        }
        break;
    }
    EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Reloaded);
    EXPECT_EQ(NamesOf(follower), names);
    // A deletion from that view keeps what the other program wrote.
    ASSERT_TRUE(follower.DeleteEnterprise(Chosen(follower, "G100")));
    Remove(names, "G100");
    EXPECT_EQ(NamesInFile(path), names);
  }
}

// While another copy holds the register's lock for a change, a follower keeps the list it has:
// a file rewritten in place is half old and half new until the change is done.
TEST(Following, NothingHalfRewrittenIsShown) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<std::string> names = Register(8);
  WriteDataFile(path, NamedRecords(names));
  EnterpriseList follower(path);
  follower.LoadAll();

  FileSystem& fs = SystemFileSystem();
  FileSystem::Handle changer = FileSystem::kNoHandle;
  ASSERT_EQ(fs.Open(path, FileSystem::OpenMode::ReadWrite, changer, 0), 0);
  HandleGuard guard(fs, changer);
  ASSERT_EQ(fs.LockExclusive(changer), 0);
  // Torn: the first records already moved up by one, the rest not yet.
  ChangeBehindTheLog(path, 0, SampleRecord(u"G101"), SampleRecord(u"TAIL"));
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Unchanged);
  EXPECT_TRUE(follower.ChangingElsewhere());
  EXPECT_EQ(NamesOf(follower), names);

  ASSERT_EQ(fs.Unlock(changer), 0);
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Reloaded);
  EXPECT_FALSE(follower.ChangingElsewhere());
  EXPECT_EQ(NamesOf(follower), NamesInFile(path));
}

#ifndef _WIN32
// A lock no copy of the program takes (another program's or another user's, for reading) is
// said for what it is, a wait for the register can be given up, and either way nothing changes.
TEST(Following, AStrangersLockIsSaidAndTheWaitCanBeGivenUp) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<std::string> names = Register(3);
  WriteDataFile(path, NamedRecords(names));
  const int stranger = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(stranger, 0);
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kRegisterLockByte);
  range.l_len = 1;
  ASSERT_EQ(::fcntl(stranger, F_OFD_SETLK, &range), 0);

  EnterpriseList list(path);
  list.LoadAll();
  list.SetLockWait(std::chrono::milliseconds(200));
  std::vector<RegisterFile::Holder> heard;
  list.SetWaitTicker([&](RegisterFile::Holder holder) {
    heard.push_back(holder);
    return true;
  });
  try {
    list.AddEnterprise(SampleRecord(u"X"));
    ADD_FAILURE() << "added";
  } catch (const RegisterBusy& busy) {
    EXPECT_STREQ(busy.what(), kRegisterHeldByOtherMessage);
  }
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), RegisterFile::Holder::Other);

  list.SetLockWait(std::chrono::seconds(30));
  list.SetWaitTicker([](RegisterFile::Holder) { return false; });
  EXPECT_THROW(list.AddEnterprise(SampleRecord(u"X")), ChangeCancelled);
  EXPECT_THROW(list.DeleteEnterprise(list.IdentityAt(0)), ChangeCancelled);
  ::close(stranger);
  EXPECT_EQ(NamesInFile(path), names);
  EXPECT_EQ(NamesOf(list), names);
}

// A locked new version beside the register keeps changes waiting only when its owner could put
// it in the register's place: one planted by another user (in a folder open to all) does not.
TEST(Following, APlantedNewVersionOfAnotherUserStopsNoChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  std::vector<std::string> names = Register(3);
  WriteDataFile(path, NamedRecords(names));
  const auto planted = folder / TemporaryName("in.clt");
  WriteDataFile(planted, {});
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  FileSystem& fs = SystemFileSystem();
  FileSystem::Handle handle = FileSystem::kNoHandle;
  ASSERT_EQ(fs.Open(planted, FileSystem::OpenMode::ReadWrite, handle, 0), 0);
  HandleGuard guard(fs, handle);
  ASSERT_EQ(fs.LockExclusive(handle), 0);

  EnterpriseList list(path);
  list.LoadAll();
  list.SetLockWait(std::chrono::milliseconds(500));
  list.AddEnterprise(SampleRecord(u"X"));
  names.push_back("X");
  EXPECT_EQ(NamesInFile(path), names);

  // The register owner's own locked new version is another copy's save under way.
  ASSERT_EQ(::chown(planted.c_str(), 0, 0), 0);
  EXPECT_THROW(list.AddEnterprise(SampleRecord(u"Y")), RegisterBusy);
  EXPECT_EQ(NamesInFile(path), names);
}
#endif
