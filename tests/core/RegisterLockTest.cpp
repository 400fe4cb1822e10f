// The register's lock: it goes as soon as the register is whole and its change logged, before
// the file replaced is closed; and one rule tells a new version being put in place, for the
// lock's wait and for the removal of leftovers alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "registry/EnterpriseList.h"
#include "registry/Leftovers.h"
#include "registry/RegisterLock.h"
#include "registry/SiblingNames.h"
#include "support/ForwardingFileSystem.h"
#include "support/TestFiles.h"

namespace {

// A file layer that writes down, in order, each unlock and close of the register's files and
// each write of its change log, by the file they were of.
class CallRecorder final : public ForwardingFileSystem {
 public:
  struct Event {
    std::string What;  // "unlock", "close", "closed for the rename" or "log"
    std::uint64_t File = 0;
  };
  std::vector<Event> Events;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = Next().Open(path, mode, handle, permissions);
    Status status;
    if (error == 0 && Next().GetStatus(handle, status) == 0) {
      m_files[handle] = {status.FileNumber,
                         path.filename().string().ends_with(EndingOf(Sibling::ChangeLog))};
    }
    return error;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    if (m_files.contains(handle) && m_files[handle].second) Events.push_back({"log", 0});
    return Next().Write(handle, buffer, size, done);
  }
  int Unlock(Handle handle) override {
    Events.push_back({"unlock", m_files[handle].first});
    return Next().Unlock(handle);
  }
  // Where an open file cannot be replaced, the rename closes the handle held on it first.
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    const Handle before = held;
    const int error = Next().ReplaceHeld(from, to, held);
    if (before != kNoHandle && held == kNoHandle) {
      Events.push_back({"closed for the rename", m_files[before].first});
      m_files.erase(before);
    }
    return error;
  }
  int Close(Handle handle) override {
    Events.push_back({"close", m_files[handle].first});
    m_files.erase(handle);
    return Next().Close(handle);
  }

 private:
  std::map<Handle, std::pair<std::uint64_t, bool>> m_files;
};

std::uint64_t FileNumberOf(const std::filesystem::path& path) {
  FileSystem::Status status;
  EXPECT_EQ(SystemFileSystem().GetPathStatus(path, status), 0);
  return status.FileNumber;
}

// A whole save made by a new version and a rename (as a deletion from a file with a fragment after
// its records is): the change log has its entry and the lock is
// let go while the old file is still open; its handles are closed only after that, as the last
// close of a large file that lost its name takes long.
TEST(RegisterLock, GoesBeforeTheReplacedFileIsClosed) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<EnterpriseRecord> records = SampleRegister(5);
  WriteDataFile(path, records);
  CallRecorder fs;
  EnterpriseList list(path, fs);
  list.LoadAll();
  const std::uint64_t old = FileNumberOf(path);
  fs.Events.clear();

  list.SaveAll();
  const std::uint64_t replacement = FileNumberOf(path);
  ASSERT_NE(replacement, old) << "the save was not made by a rename";

  const auto& events = fs.Events;
  const auto first = [&](const std::string& what, std::uint64_t file) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].What == what && events[i].File == file) return i;
    }
    return events.size();
  };
  const std::size_t letGo = first("unlock", replacement);
  ASSERT_LT(letGo, events.size()) << "the lock was never let go";
  std::size_t lastLogged = 0;
  std::size_t lastOldClose = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].What == "log") lastLogged = i;
    if (events[i].What == "close" && events[i].File == old) lastOldClose = i;
  }
  EXPECT_LT(lastLogged, letGo) << "the change was logged after the lock went";
  // (Where the rename had to close it, nothing of the old file is left open to close.)
  if (first("closed for the rename", old) == events.size()) {
    EXPECT_GT(lastOldClose, letGo) << "the replaced file was closed under the lock";
  }

  // The next change takes the lock as ever, and other copies follow.
  list.DeleteEnterprise(list.IdentityAt(0));
  EnterpriseList other(path);
  other.LoadAll();
  EXPECT_EQ(other.Count(), records.size() - 1);
}

// A file layer under which the file at one name is replaced by another each time that name is
// opened, as when it changes hands between a look at it and its open.
class ChangingHands final : public ForwardingFileSystem {
 public:
  std::filesystem::path Name;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (!Name.empty() && path == Name) {
      const auto other = Name.parent_path() / "other";
      WriteBytes(other, Bytes(100, 0xEE));
      std::filesystem::rename(other, Name);
    }
    return Next().Open(path, mode, handle, permissions);
  }
};

// A file under a temporary name of the register is a new version being put in place when
// another handle holds its lock, or when its name gives another file by the time it is opened;
// then a change waits for it, and it is no leftover to remove. A file whose lock nobody holds
// was left by a save that was killed: it keeps nobody waiting, and goes.
TEST(RegisterLock, OneRuleForANewVersionUnderWay) {
  enum class Temporary { Free, LockedElsewhere, ChangesHands };
  struct Case {
    const char* what;
    Temporary temporary;
    bool underWay;
  };
  const Case cases[] = {
      {"left by a save that was killed", Temporary::Free, false},
      {"locked by a save putting it in place", Temporary::LockedElsewhere, true},
      {"another file by the time it is opened", Temporary::ChangesHands, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteDataFile(path, SampleRegister(2));
    const auto temporary = folder / TemporaryName("in.clt");
    WriteBytes(temporary, Bytes(100, 0xEE));
    ChangingHands fs;
    FileSystem::Handle saving = FileSystem::kNoHandle;
    if (c.temporary == Temporary::LockedElsewhere) {
      ASSERT_EQ(fs.Open(temporary, FileSystem::OpenMode::ReadWrite, saving, 0), 0);
      ASSERT_EQ(fs.LockExclusive(saving), 0);
    }
    if (c.temporary == Temporary::ChangesHands) fs.Name = temporary;

    FileSystem::Status entry;
    ASSERT_EQ(fs.GetEntryStatus(temporary, entry), 0);
    EXPECT_EQ(RegisterLock::NewVersionHeld(fs, temporary, entry), c.underWay);
    {
      RegisterLock lock(fs);
      const auto deadline = RegisterLock::Clock::now() + std::chrono::milliseconds(150);
      EXPECT_EQ(lock.Acquire(path, deadline, nullptr).Error.What,
                c.underWay ? LockError::Kind::Busy : LockError::Kind::None);
    }
    RemoveLeftovers(fs, path);
    EXPECT_EQ(std::filesystem::exists(temporary), c.underWay);
    if (saving != FileSystem::kNoHandle) fs.Close(saving);
  }
}

}  // namespace
