// A change log entry is taken in only where the file agrees with it: a copy that meets an entry
// the file does not bear out (written by a program that changed the file on its own, or left
// over from a change that never happened) reads the file whole and shows it as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "registry/CatchUp.h"
#include "registry/ChangeLog.h"
#include "registry/EnterpriseList.h"
#include "registry/FileHandles.h"
#include "registry/KnownState.h"
#include "support/TestFiles.h"

namespace {

FileSystem::Status StatusOf(const std::filesystem::path& path) {
  FileSystem::Status status;
  EXPECT_EQ(SystemFileSystem().GetPathStatus(path, status), 0);
  return status;
}

// Writes one entry into the register's log, as a copy of the program would, leading from the
// state `before` to the file as it is now.
void LogEntry(const std::filesystem::path& path, const FileSystem::Status& before,
              ChangeLog::Kind what, std::uint64_t argument, std::uint64_t digest) {
  FileSystem& fs = SystemFileSystem();
  FileSystem::Handle handle = FileSystem::kNoHandle;
  ASSERT_EQ(fs.Open(path, FileSystem::OpenMode::ReadWrite, handle, 0), 0);
  HandleGuard guard(fs, handle);
  ChangeLog::Entry entry;
  entry.What = what;
  entry.Argument = argument;
  entry.Digest = digest;
  entry.Before = before;
  ASSERT_EQ(fs.GetStatus(handle, entry.After), 0);
  ASSERT_TRUE(ChangeLog(fs).Add(path, handle, entry));
}

}  // namespace

// Two copies stopped while the file was changed under them, and an entry written that claims
// another change, its states and digest as a copy's would be: both show the file as it is.
TEST(LogAgreement, AnEntryTheFileDoesNotBearOutIsReadWhole) {
  const std::vector<std::string> names = {"G0000000", "G0000001", "G0000002", "G0000003",
                                          "G0000004", "G0000005", "G0000006", "G0000007",
                                          "G0000008", "G0000009"};
  struct Case {
    const char* what;
    // Changes the file behind the copies' backs and writes the entry; answers the names it holds.
    std::function<std::vector<std::string>(const std::filesystem::path&)> change;
  };
  const Case cases[] = {
      {"G0000007 cut out, logged as G0000003 removed",
       [&](const std::filesystem::path& path) {
         const FileSystem::Status before = StatusOf(path);
         std::vector<std::string> now = names;
         now.erase(now.begin() + 7);
         WriteDataFile(path, NamedRecords(now));
         LogEntry(path, before, ChangeLog::Kind::Removed, 3,
                  RecordDigest(NamedRecords({"G0000003"})[0]));
         return now;
       }},
      {"a record changed and one appended, logged as another appended",
       [&](const std::filesystem::path& path) {
         const FileSystem::Status before = StatusOf(path);
         std::vector<std::string> now = names;
         now[2] = "CHANGED";
         now.push_back("APPENDED");
         WriteDataFile(path, NamedRecords(now));
         const EnterpriseRecord claimed = NamedRecords({"CLAIMED"})[0];
         LogEntry(path, before, ChangeLog::Kind::Appended, 1, AppendedDigest(&claimed, 1));
         return now;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteDataFile(path, NamedRecords(names));
    EnterpriseList first(path);
    EnterpriseList second(path);
    first.LoadAll();
    second.LoadAll();
    const std::vector<std::string> now = c.change(path);
    ASSERT_EQ(NamesInFile(path), now);
    EXPECT_EQ(first.Follow(), EnterpriseList::Followed::Reloaded);
    EXPECT_EQ(NamesOf(first), now);
    // The second copy meets it as it takes the lock for a change.
    second.AddEnterprise(SampleRecord(u"NEW"));
    std::vector<std::string> added = now;
    added.push_back("NEW");
    EXPECT_EQ(NamesOf(second), added);
    EXPECT_EQ(NamesInFile(path), added);
  }
}

// Entries the file bears out are taken in as they are, even when one removes a record this copy
// holds twice, or a record another copy appended and removed again since.
TEST(LogAgreement, EntriesTheFileBearsOutAreTakenIn) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteDataFile(path, NamedRecords({"A", "B", "B", "C"}));
  EnterpriseList writer(path);
  EnterpriseList follower(path);
  writer.LoadAll();
  follower.LoadAll();
  writer.AddEnterprise(SampleRecord(u"X"));
  writer.AddEnterprise(SampleRecord(u"Y"));
  writer.AddEnterprise(SampleRecord(u"Z"));
  ASSERT_TRUE(writer.DeleteEnterprise(writer.IdentityAt(5)));  // Y
  ASSERT_TRUE(writer.DeleteEnterprise(writer.IdentityAt(2)));  // the second B
  int resets = 0;
  EnterpriseList::Listener listener;
  listener.Reset = [&] { ++resets; };
  follower.SetListener(listener);
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(NamesOf(follower), NamesInFile(path));
}

// Each change's entry leads on from the state the one before left, deletions by a new version
// put in place under the register's name among them (its status taken through the handle that
// was opened under another name), so that a follower takes them all in by the log.
TEST(LogAgreement, EachEntryLeadsOnFromTheOneBefore) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteDataFile(path, NamedRecords({"A", "B", "C", "D"}));
  EnterpriseList writer(path);
  EnterpriseList follower(path);
  writer.LoadAll();
  follower.LoadAll();
  writer.AddEnterprise(SampleRecord(u"X"));
  ASSERT_TRUE(writer.DeleteEnterprise(writer.IdentityAt(1)));
  ASSERT_TRUE(writer.DeleteEnterprise(writer.IdentityAt(1)));
  writer.AddEnterprise(SampleRecord(u"Y"));

  const FileSystem::Status now = StatusOf(path);
  const auto entries = ChangeLog(SystemFileSystem()).Read(path, now).Entries;
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 4u);
  for (std::size_t i = 1; i < entries->size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*entries)[i].Before.Device, (*entries)[i - 1].After.Device);
    EXPECT_TRUE(KnownState::SameState((*entries)[i].Before, (*entries)[i - 1].After));
  }
  EXPECT_TRUE(KnownState::SameState(entries->back().After, now));
  EXPECT_EQ(follower.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(NamesOf(follower), NamesInFile(path));
}

// A list that keeps only its first enterprises (the rest would not fit in memory) follows the
// file change by change without reading it whole, and stays partly loaded: a whole read would
// bring back what did not fit.
TEST(LogAgreement, AListKeptToItsFirstEnterprisesFollowsChangeByChange) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteDataFile(path, NamedRecords({"A", "B", "C", "D", "E"}));
  EnterpriseList writer(path);
  EnterpriseList kept(path);
  writer.LoadAll();
  kept.LoadAll();
  kept.KeepFirst(2);
  writer.AddEnterprise(SampleRecord(u"X"));
  EXPECT_EQ(kept.Follow(), EnterpriseList::Followed::Appended);
  ASSERT_TRUE(writer.DeleteEnterprise(writer.IdentityAt(0)));
  EXPECT_EQ(kept.Follow(), EnterpriseList::Followed::Updated);
  EXPECT_EQ(NamesOf(kept), (std::vector<std::string>{"B", "X"}));
  EXPECT_TRUE(kept.PartlyLoaded());
}
