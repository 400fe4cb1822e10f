#include "registry/RegisterLock.h"

#include <thread>
#include <utility>
#include <vector>

#include "registry/IoError.h"
#include "registry/NewVersion.h"

namespace {

// How often a change that waits for the lock tries again.
constexpr std::chrono::milliseconds kLockRetry{50};
// A new version's lock is held by nobody but a look of another copy at names like its own (a
// leftover, a replacement under way), for the moment of that look: it is tried again this often,
// for at most this long.
constexpr std::chrono::milliseconds kNewVersionRetry{2};
constexpr std::chrono::milliseconds kNewVersionWait{2'000};

}  // namespace

RegisterLock::RegisterLock(FileSystem& fs) : m_fs(fs) {}

RegisterLock::Taken RegisterLock::Acquire(const std::filesystem::path& path,
                                          Clock::time_point deadline, const WaitTicker& ticker) {
  const auto failed = [](LockError error) { return Taken{error, {}, {}}; };
  for (;;) {
    Taken taken;
    // A link that may not be followed is refused as the file itself would be, never taken for a
    // file this copy may only read.
    if (const int error = m_fs.ResolveLinks(path, taken.Target)) {
      return failed(LockError::System(error));
    }
    FileSystem::Handle handle = FileSystem::kNoHandle;
    int error = m_fs.Open(taken.Target, FileSystem::OpenMode::ReadWrite, handle, 0);
    if (error == NotFoundOsError()) {
      // No file: this copy makes it, empty, and holds its lock from the first moment.
      error = m_fs.Open(taken.Target, FileSystem::OpenMode::CreateExclusive, handle, 0666);
      if (error == AlreadyExistsOsError()) continue;
    }
    if (error) {
      if (!RefusedAccess(error)) return failed(LockError::System(error));
      // A folder, device or pipe named like the data file holds no register; a file this copy
      // may not write is followed, not changed.
      FileSystem::Status named;
      if (m_fs.GetPathStatus(taken.Target, named) == 0 && !named.Regular) {
        return failed({LockError::Kind::NotAFile});
      }
      return failed({LockError::Kind::ReadOnly});
    }
    HandleGuard guard(m_fs, handle);
    if (const int statusError = m_fs.GetStatus(handle, taken.Status)) {
      return failed(LockError::System(statusError));
    }
    if (!taken.Status.Regular) return failed({LockError::Kind::NotAFile});
    Holder holder = Holder::Copy;
    const int lockError = TryOnce(taken.Target, handle, taken.Status, holder);
    if (lockError == LockHeldElsewhereOsError()) {
      guard.Reset(FileSystem::kNoHandle);
      if (Clock::now() >= deadline) {
        return failed(
            {holder == Holder::Other ? LockError::Kind::HeldByOther : LockError::Kind::Busy});
      }
      if (ticker && !ticker(holder)) return failed({LockError::Kind::Cancelled});
      std::this_thread::sleep_for(kLockRetry);
      continue;
    }
    // Any other answer: the file system gives no locks, and the change goes ahead as a lone
    // copy's would. With the lock, it must be on the file the name still gives: a copy that
    // changed the register meanwhile has put a new file in place, whose lock it holds.
    if (lockError == 0) {
      FileSystem::Status named;
      if (m_fs.GetPathStatus(taken.Target, named) == 0 && !SameFile(named, taken.Status)) {
        if (Clock::now() >= deadline) return failed({LockError::Kind::Busy});
        continue;
      }
    }
    Hold(guard.Release());
    return taken;
  }
}

int RegisterLock::TryOnce(const std::filesystem::path& target, FileSystem::Handle handle,
                          const FileSystem::Status& status, Holder& holder) {
  holder = Holder::Copy;
  const int lockError = m_fs.LockExclusive(handle);
  // Another copy putting its new version in place may have let this file's lock go already:
  // its new version's lock counts as the register's.
  if (lockError == 0 && ReplacementUnderWay(target, status)) {
    m_fs.Unlock(handle);
    return LockHeldElsewhereOsError();
  }
  // A lock for reading is no copy's of this program: the user is told what holds the register,
  // never a copy that does not exist.
  if (lockError == LockHeldElsewhereOsError() &&
      (m_fs.ProbeLock(handle, holder) != 0 || holder == Holder::Nobody)) {
    holder = Holder::Copy;
  }
  return lockError;
}

bool RegisterLock::ReplacementUnderWay(const std::filesystem::path& target,
                                       const FileSystem::Status& registerStatus) {
  std::vector<std::string> names;
  const std::filesystem::path folder = FolderOf(target);
  if (m_fs.ListFolder(folder, names) != 0) return false;
  const std::string base = Utf8Of(target.filename());
  for (const auto& name : names) {
    if (!IsTemporaryName(name, base)) continue;
    // Only a plain file counts: a name planted as a link is not followed. And only one that its
    // owner could put in the register's place: a copy saves by renaming only as the register's
    // owner (or as the system's administrator, who gives the register back to its owner); a
    // new version of anyone else's is someone else's doing and keeps nobody waiting.
    const std::filesystem::path path = folder / PathOfUtf8(name);
    FileSystem::Status entry;
    if (m_fs.GetEntryStatus(path, entry) != 0 || entry.Link || !entry.Regular ||
        (entry.Owner != registerStatus.Owner && entry.Owner != 0)) {
      continue;
    }
    if (NewVersionHeld(m_fs, path, entry)) return true;
  }
  return false;
}

bool RegisterLock::NewVersionHeld(FileSystem& fs, const std::filesystem::path& path,
                                  const FileSystem::Status& entry) {
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (fs.Open(path, FileSystem::OpenMode::ReadWrite, handle, 0) != 0) return false;
  HandleGuard guard(fs, handle);
  FileSystem::Status opened;
  if (fs.GetStatus(handle, opened) != 0 || !SameFile(opened, entry)) return true;
  const int lockError = fs.LockExclusive(handle);
  if (lockError == 0) fs.Unlock(handle);
  return lockError == LockHeldElsewhereOsError();
}

bool RegisterLock::HeldByCopy(FileSystem::Handle handle) noexcept {
  Holder holder = Holder::Nobody;
  return m_fs.ProbeLock(handle, holder) == 0 && holder == Holder::Copy;
}

LockError RegisterLock::OpenForRewrite(const std::filesystem::path& target, Writable& file) {
  file.MadeHere = false;
  for (int attempt = 0;; ++attempt) {
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, handle, 0);
    if (error == 0) {
      file.Guard.Reset(handle);
      break;
    }
    // Removed behind this program's back: made anew, empty and locked, as at a first write.
    if (error != NotFoundOsError() || attempt >= 3) return LockError::System(error);
    FileSystem::Handle made = FileSystem::kNoHandle;
    const int makeError = m_fs.Open(target, FileSystem::OpenMode::CreateExclusive, made, 0666);
    if (makeError == AlreadyExistsOsError()) continue;
    if (makeError) return LockError::System(makeError);
    HandleGuard guard(m_fs, made);
    if (m_fs.LockExclusive(made) == LockHeldElsewhereOsError()) {
      return {LockError::Kind::Busy};
    }
    Hold(guard.Release());
    file.MadeHere = true;
  }
  if (const int error = m_fs.GetStatus(file.Guard.Get(), file.Status)) {
    return LockError::System(error);
  }
  if (!file.Status.Regular) return {LockError::Kind::NotAFile};

  // A file put in place behind this program's back since the lock was taken is written over
  // only by the copy that holds its lock.
  FileSystem::Status held;
  if (m_handle == FileSystem::kNoHandle || m_fs.GetStatus(m_handle, held) != 0 ||
      !SameFile(held, file.Status)) {
    if (m_fs.LockExclusive(file.Guard.Get()) == LockHeldElsewhereOsError()) {
      return {LockError::Kind::Busy};
    }
    FileSystem::Handle again = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, again, 0)) {
      return LockError::System(error);
    }
    Hold(file.Guard.Release());
    file.Guard.Reset(again);
    file.MadeHere = false;
  }
  return {};
}

LockError RegisterLock::HandOver(NewVersion& next, const std::filesystem::path& target) {
  const auto deadline = Clock::now() + kNewVersionWait;
  for (;;) {
    const int lockError = m_fs.LockExclusive(next.Handle());
    // Any answer but "held elsewhere": locked, or a file system with no locks.
    if (lockError != LockHeldElsewhereOsError()) break;
    if (Clock::now() >= deadline) return {LockError::Kind::Busy};
    std::this_thread::sleep_for(kNewVersionRetry);
  }
  // The old file's handle goes to the rename, and comes back unless the rename closed it.
  const NewVersion::Replaced replaced =
      next.Replace(target, std::exchange(m_handle, FileSystem::kNoHandle));
  if (replaced.Error) {
    m_handle = replaced.Held;
    return LockError::System(replaced.Error);
  }
  m_handle = next.Release();
  if (replaced.Held != FileSystem::kNoHandle) m_retired.push_back(replaced.Held);
  return {};
}

void RegisterLock::Hold(FileSystem::Handle handle) noexcept {
  if (m_handle != FileSystem::kNoHandle) m_retired.push_back(m_handle);
  m_handle = handle;
}

void RegisterLock::Release() noexcept {
  // The lock goes first, so that no copy waits on a handle being closed; of the files held
  // before, whose last close may take long, too.
  if (m_handle != FileSystem::kNoHandle) m_fs.Unlock(m_handle);
  for (const FileSystem::Handle retired : m_retired) m_fs.Unlock(retired);
  if (m_handle != FileSystem::kNoHandle) {
    m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
  }
  for (const FileSystem::Handle retired : std::exchange(m_retired, {})) m_fs.Close(retired);
}
