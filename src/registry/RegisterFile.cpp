#include "registry/RegisterFile.h"

#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/NewVersion.h"

namespace {

bool RefusedAccess(int osError) { return IoCodeFromOsError(osError) == kIoAccessDenied; }

}  // namespace

// The file the name gives when a rewrite starts, opened as writing it would be.
struct RegisterFile::Existing {
  explicit Existing(FileSystem& fs) : Guard(fs, FileSystem::kNoHandle) {}
  HandleGuard Guard;
  FileSystem::Status Status;
};

RegisterFile::RegisterFile(FileSystem& fs, std::filesystem::path path)
    : m_fs(fs), m_path(std::move(path)), m_name(m_path.string()), m_backups(fs, m_name) {}

RegisterFile::~RegisterFile() {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
}

void RegisterFile::Throw(int osError) const { ThrowOsError(osError, m_name); }

bool RegisterFile::IsTemporaryName(const std::string& name, const std::string& fileName) {
  return ::IsTemporaryName(name, fileName);
}

std::filesystem::path RegisterFile::Resolve() const {
  std::filesystem::path target;
  if (const int error = m_fs.ResolveLinks(m_path, target)) Throw(error);
  return target;
}

RegisterFile::Opened RegisterFile::Open() {
  // A handle held from before would hold the lock against the new one.
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
  m_readOnly = false;
  m_readOnlyReason = kRegisterOpenElsewhereMessage;
  Forget();
  // The lock is checked to be on the file the name still gives: a copy that saved between the
  // open and the lock has put a new file in place, whose lock it holds.
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path target = Resolve();
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(target, FileSystem::OpenMode::ReadWrite, handle, 0)) {
      Throw(error);
    }
    HandleGuard guard(m_fs, handle);
    Opened opened;
    if (const int error = m_fs.GetStatus(handle, opened.Status)) Throw(error);
    // A folder, device or pipe named like the data file holds no register.
    if (!opened.Status.Regular) throw IoError(kIoAccessDenied, m_name);
    const int lockError = m_fs.LockExclusive(handle);
    m_readOnly = lockError == LockHeldElsewhereOsError();
    if (lockError == 0 && attempt < 3) {
      FileSystem::Status named;
      if (m_fs.GetPathStatus(target, named) == 0 && !SameFile(named, opened.Status)) continue;
    }
    // The copy that holds the lock may be rewriting the file under its journal right now; only
    // the holder of the lock rolls a journal back. One it may not apply makes it read-only.
    if (!m_readOnly) {
      const RegisterBackups::Recovery recovery = m_backups.RollBack(target, handle, opened.Status);
      if (recovery.Refusal) {
        m_readOnly = true;
        m_readOnlyReason = *recovery.Refusal;
      }
      opened.Notice = recovery.Notice;
      if (const int error = m_fs.GetStatus(handle, opened.Status)) Throw(error);
      if (const int error = m_fs.SetPosition(handle, 0)) Throw(error);
    }
    m_handle = guard.Release();
    return opened;
  }
}

void RegisterFile::NoteLoaded(const FileSystem::Status& status, bool inStep) {
  m_seen = status;
  m_inStep = inStep;
}

void RegisterFile::LetGoWhenReadOnly() noexcept {
  if (m_readOnly && m_handle != FileSystem::kNoHandle) {
    m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
  }
}

std::string RegisterFile::TakeLock() {
  std::string notice;
  for (int attempt = 0; !m_readOnly && m_handle == FileSystem::kNoHandle; ++attempt) {
    // The file did not exist at start-up; another copy may have made it since. What is there
    // now is opened, not seen: a save keeps it as a backup before writing over it.
    try {
      notice = Open().Notice;
      break;
    } catch (const IoError& error) {
      // A file that cannot be opened for reading and writing: the save opens it as writing
      // needs, takes its lock then, and says what is wrong.
      if (error.Code() != kIoFileNotFound || attempt >= 3) break;
    }
    // Still no file: this copy makes it, empty, and holds its lock from the first moment, so
    // that of two copies that started without it only one writes.
    const std::filesystem::path target = Resolve();
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(target, FileSystem::OpenMode::CreateExclusive, handle, 0666);
    if (error == AlreadyExistsOsError()) continue;
    if (error) Throw(error);
    HandleGuard guard(m_fs, handle);
    const int lockError = m_fs.LockExclusive(handle);
    m_readOnly = lockError == LockHeldElsewhereOsError();
    if (m_readOnly) break;
    m_handle = guard.Release();
    Remember(m_handle);
  }
  if (m_readOnly) {
    LetGoWhenReadOnly();
    throw RegisterReadOnly(m_readOnlyReason);
  }
  return notice;
}

bool RegisterFile::Seen(const FileSystem::Status& status) const noexcept {
  return m_seen && SameFile(status, *m_seen) && status.Size == m_seen->Size &&
         status.ModifiedNs == m_seen->ModifiedNs;
}

void RegisterFile::Remember(FileSystem::Handle handle) noexcept {
  FileSystem::Status status;
  if (m_fs.GetStatus(handle, status) == 0) {
    m_seen = status;
    m_inStep = true;
  } else {
    Forget();
  }
}

void RegisterFile::Adopt(FileSystem::Handle handle) noexcept {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  m_handle = handle;
}

RegisterFile::Way RegisterFile::ChooseWay(const std::filesystem::path& target,
                                          const Existing& existing) {
  // A backup that is a second name of the file (left by a save that stopped before its rename)
  // is no name the user gave it; any other second name would be split by a rename.
  if (existing.Status.LinkCount > 1 + m_backups.BackupNamesOf(target, existing.Status)) {
    return Way::InPlace;
  }
  // Whether the folder takes a new name, and a new file there can be given all the register
  // has, is tried on an empty file of its own: the new version itself gets them only once it
  // holds its bytes.
  NewVersion probe(m_fs, m_name);
  if (const int error = probe.Create(FolderOf(target), target.filename().string())) {
    if (RefusedAccess(error)) return Way::InPlace;
    Throw(error);
  }
  return probe.TakeAttributesOf(existing.Guard.Get()) == 0 ? Way::Rename : Way::InPlace;
}

RegisterFile::Rewritten RegisterFile::Rewrite(const Producer& produce, bool keepBackup) {
  TakeLock();
  m_inStep = false;
  const std::filesystem::path target = Resolve();

  // The file to be replaced, opened as writing it would be: a file that may not be written, or
  // is no plain file, is refused before anything is made.
  Existing existing(m_fs);
  for (int attempt = 0;; ++attempt) {
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, handle, 0);
    if (error == 0) {
      existing.Guard.Reset(handle);
      break;
    }
    // Removed behind this program's back: made anew, empty and locked, as at a first write.
    if (error != NotFoundOsError() || attempt >= 3) Throw(error);
    Adopt(FileSystem::kNoHandle);
    TakeLock();
  }
  if (const int error = m_fs.GetStatus(existing.Guard.Get(), existing.Status)) Throw(error);
  if (!existing.Status.Regular) throw IoError(kIoAccessDenied, m_name);

  // A file put in place behind this program's back is written over only by the copy that holds
  // its lock.
  FileSystem::Status held;
  if (m_handle == FileSystem::kNoHandle || m_fs.GetStatus(m_handle, held) != 0 ||
      !SameFile(held, existing.Status)) {
    const int lockError = m_fs.LockExclusive(existing.Guard.Get());
    if (lockError == LockHeldElsewhereOsError()) {
      m_readOnly = true;
      m_readOnlyReason = kRegisterOpenElsewhereMessage;
      LetGoWhenReadOnly();
      throw RegisterReadOnly();
    }
    FileSystem::Handle again = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, again, 0)) {
      Throw(error);
    }
    Adopt(existing.Guard.Release());
    existing.Guard.Reset(again);
  }
  m_backups.RemoveLeftovers(target);

  Rewritten result;
  const bool unseen = !Seen(existing.Status);
  switch (ChooseWay(target, existing)) {
    case Way::Rename:
      WriteByRename(target, existing, produce, keepBackup || unseen, result);
      break;
    case Way::InPlace:
      WriteInPlace(target, existing, produce, keepBackup || unseen, result);
      break;
  }
  // The user is told where the file went whenever it was not what this program last read whole.
  if (!unseen) result.UnseenKeptAs.reset();
  return result;
}

void RegisterFile::WriteByRename(const std::filesystem::path& target, Existing& existing,
                                 const Producer& produce, bool keepBackup, Rewritten& result) {
  NewVersion next(m_fs, m_name);
  if (const int error = next.Create(FolderOf(target), target.filename().string())) Throw(error);
  std::optional<RegisterBackups::Kept> backup;
  const bool held = m_handle != FileSystem::kNoHandle;
  try {
    produce([&](const void* data, std::size_t size) { next.Write(data, size); });
    next.Sync();
    if (keepBackup) backup = m_backups.KeepBackup(target, true);
    // Only now that it holds the whole register may others read it as they may the old file.
    if (const int error = next.TakeAttributesOf(existing.Guard.Get())) Throw(error);
    m_fs.Close(existing.Guard.Release());
    // The new file is locked before it takes the name, so that the name never gives a file
    // another copy could lock. Where an open file cannot be replaced, the old file's handle goes
    // for the rename; the new file keeps its handle and lock throughout.
    m_fs.LockExclusive(next.Handle());
    if (const int error = next.Replace(target, m_handle)) Throw(error);
  } catch (...) {
    next.Discard();
    // A backup made stays: it holds the register as it still is, and the next save takes it
    // as its own. (Removing a second name of a file held open is put off on some Windows
    // systems until the file is closed, and such a backup would vanish at the next save.)
    if (held && m_handle == FileSystem::kNoHandle) {
      // The old file stayed in place but its handle went for the rename: it is opened and locked
      // again. Another copy that took the lock in between keeps it, and this one only reads.
      const std::optional<FileSystem::Status> seen = m_seen;
      try {
        Open();
        m_seen = seen;
      } catch (...) {
        // No file that can be opened: the next change tries again.
      }
      LetGoWhenReadOnly();
    }
    throw;
  }
  Adopt(next.Release());
  Remember(m_handle);
  if (backup) result.UnseenKeptAs = backup->Path;
}

void RegisterFile::WriteInPlace(const std::filesystem::path& target, Existing& existing,
                                const Producer& produce, bool keepBackup, Rewritten& result) {
  if (keepBackup) result.UnseenKeptAs = m_backups.KeepBackup(target, false).Path;
  // The old bytes are on disk in the journal before the first of them changes, and each page's
  // digest before the page.
  const auto journal = m_backups.BeginJournal(target, existing.Status);
  const FileSystem::Handle handle = existing.Guard.Get();
  try {
    std::uint64_t written = 0;
    if (const int error = m_fs.SetPosition(handle, 0)) Throw(error);
    produce([&](const void* data, std::size_t size) {
      m_backups.WriteThrough(*journal, handle, data, size);
      written += size;
    });
    m_backups.FinishWrites(*journal, handle);
    if (const int error = m_fs.Truncate(handle, written)) Throw(error);
    if (const int error = m_fs.Sync(handle)) Throw(error);
  } catch (...) {
    // The old bytes go back from the journal, so the file is as it was, and the journal goes;
    // failing that, the journal stays, and the next open puts them back.
    if (m_backups.Restore(*journal, handle)) {
      m_backups.EndJournal(*journal);
      if (m_seen && m_handle != FileSystem::kNoHandle) {
        FileSystem::Status restored;
        if (m_fs.GetStatus(m_handle, restored) == 0 && SameFile(restored, *m_seen)) {
          m_seen = restored;
        }
      }
    }
    throw;
  }
  // The rewrite is complete once the journal is gone.
  m_backups.EndJournal(*journal);
  FileSystem::Status status;
  if (m_handle != FileSystem::kNoHandle && m_fs.GetStatus(m_handle, status) == 0) {
    FileSystem::Status named;
    if (m_fs.GetPathStatus(target, named) == 0 && SameFile(named, status)) Remember(m_handle);
  }
}

bool RegisterFile::TryAppend(const void* data, std::size_t size) {
  TakeLock();
  if (!m_inStep || !m_seen || m_handle == FileSystem::kNoHandle) return false;
  // The file the name gives now must be the one held open, and exactly as last read or written.
  std::filesystem::path target;
  FileSystem::Status named;
  FileSystem::Status held;
  if (m_fs.ResolveLinks(m_path, target) != 0 || m_fs.GetPathStatus(target, named) != 0 ||
      m_fs.GetStatus(m_handle, held) != 0 || !held.Regular || !SameFile(named, held) ||
      !Seen(held)) {
    m_inStep = false;
    return false;
  }
  const std::uint64_t oldSize = held.Size;
  if (const int error = m_fs.SetPosition(m_handle, oldSize)) Throw(error);
  try {
    WriteFully(m_fs, m_handle, data, size, m_name);
    if (const int error = m_fs.SyncData(m_handle)) Throw(error);
  } catch (...) {
    // Back to the old length, so the file is byte for byte as it was. Should that fail too, a
    // fragment may stay at the end: loads ignore it, and the next write is a whole new version.
    const bool cut = m_fs.Truncate(m_handle, oldSize) == 0 && m_fs.SyncData(m_handle) == 0;
    Remember(m_handle);
    if (!cut) m_inStep = false;
    throw;
  }
  Remember(m_handle);
  return true;
}
