// The changes made to the data file as it is, record by record, rather than written anew: the
// removal of one record in place (RegisterFile::TryRemove), and the look both it and an append
// take first, whether the file is exactly as this copy knows it.
#include <optional>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/RegisterFile.h"

std::optional<FileSystem::Status> RegisterFile::HeldAsKnown(std::filesystem::path& target) {
  if (!m_known.Any() || !m_lock.Held() || !m_known.EndsAtLastRecord()) return std::nullopt;
  // The file the name gives now must be the one held open, and exactly the known records.
  FileSystem::Status named;
  FileSystem::Status held;
  if (m_fs.ResolveLinks(m_path, target) != 0 || m_fs.GetPathStatus(target, named) != 0 ||
      m_fs.GetStatus(m_lock.Handle(), held) != 0 || !held.Regular || !SameFile(named, held) ||
      !m_known.Seen(held)) {
    return std::nullopt;
  }
  return held;
}

bool RegisterFile::TryRemove(const Change& /*change*/, std::uint64_t index, std::uint64_t digest) {
  std::filesystem::path target;
  const std::optional<FileSystem::Status> known = HeldAsKnown(target);
  if (!known || !m_known.Whole() || index >= m_known.Records()) return false;
  const FileSystem::Status& held = *known;
  const FileSystem::Handle handle = m_lock.Handle();
  // The record to go must be the one meant: the list and the file agree, record for record.
  EnterpriseRecord removed;
  std::size_t filled = 0;
  if (m_fs.SetPosition(handle, index * kEnterpriseRecordSize) != 0 ||
      ReadUpTo(m_fs, handle, &removed, kEnterpriseRecordSize, filled) != 0 ||
      filled != kEnterpriseRecordSize || RecordDigest(removed) != digest) {
    return false;
  }
  // The file the name gives, opened as a rewrite opens it, must still be the known one: a file
  // put in place or written since the lock was taken, or one that may not be written, is left
  // to the rewrite, which keeps it as a backup first or refuses it.
  FileSystem::Handle writable = FileSystem::kNoHandle;
  if (m_fs.Open(target, FileSystem::OpenMode::WriteOnly, writable, 0) != 0) return false;
  HandleGuard writableGuard(m_fs, writable);
  FileSystem::Status opened;
  if (m_fs.GetStatus(writable, opened) != 0 || !m_known.Seen(opened)) return false;
  const std::uint64_t records = m_known.Records();
  if (index + 1 == records) {
    CutLast(held, removed);
  } else {
    // The bytes that move are on disk in the journal, under its name, before any of them moves.
    const auto journal =
        m_journal.Begin(target, held, index * kEnterpriseRecordSize, kEnterpriseRecordSize);
    try {
      m_journal.Shift(*journal, handle);
    } catch (...) {
      PutBack(*journal, handle);
      throw;
    }
    // The deletion is complete once the journal is gone.
    m_journal.End(*journal);
  }
  const std::optional<FileSystem::Status> now = HeldState();
  if (!now) {
    m_known.Unknown();
    return true;
  }
  m_known.Rewritten(*now, records - 1);
  Log(target, held, *now, ChangeLog::Kind::Removed, index, digest);
  return true;
}

void RegisterFile::CutLast(const FileSystem::Status& held, const EnterpriseRecord& last) {
  // A cut needs no journal: the file's size is all that changes, and the system changes a size
  // whole or not at all, after a power cut too.
  const FileSystem::Handle handle = m_lock.Handle();
  const std::uint64_t at = held.Size - kEnterpriseRecordSize;
  int error = m_fs.Truncate(handle, at);
  if (error == 0) error = m_fs.SyncData(handle);
  if (error == 0) return;
  // The record goes back where it was, so the file holds the same bytes again; failing that,
  // the next change reads it anew.
  const bool back = m_fs.SetPosition(handle, at) == 0 &&
                    WriteAll(m_fs, handle, &last, kEnterpriseRecordSize) == 0 &&
                    m_fs.SyncData(handle) == 0;
  const std::optional<FileSystem::Status> now = back ? HeldState() : std::nullopt;
  if (now && now->Size == held.Size) {
    m_known.Restored(*now);
  } else {
    m_known.Unknown();
  }
  Throw(error);
}

void RegisterFile::PutBack(Journal::Rewrite& journal, FileSystem::Handle handle) noexcept {
  // The old bytes go back from the journal, so the file is as it was, and the journal goes;
  // failing that, the journal stays, and the next open puts them back.
  if (m_journal.Restore(journal, handle)) {
    m_journal.End(journal);
    if (const auto restored = HeldState()) m_known.Restored(*restored);
  }
}
