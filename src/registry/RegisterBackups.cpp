/*
 * Keeps the register's present bytes under a numbered backup name before they are changed.
 * KeepBackup takes the file's status once and offers KeepIn to TryPlaces as the attempt for a
 * place; KeepIn settles on an existing backup, a second name of the file, or a copy made by
 * CopyTo. With a second name the backup and the register are one file, so writing the register in
 * place would change both. That is why callers about to do so pass `mayLink` as false, and why
 * BackupNamesOf can count such names.
 */
#include "registry/RegisterBackups.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/NewVersion.h"

RegisterBackups::RegisterBackups(FileSystem& fs, std::string errorName)
    : m_fs(fs), m_errorName(std::move(errorName)) {}

std::uint64_t RegisterBackups::BackupNamesOf(const std::filesystem::path& target,
                                             const FileSystem::Status& status) {
  // With a link count of 1 the target's own name is the only one, so the folder need not be
  // listed.
  if (status.LinkCount < 2) return 0;
  const std::string base = Utf8Of(target.filename());
  std::uint64_t count = 0;
  for (const auto& name : NamesIn(m_fs, FolderOf(target), [&](const std::string& name) {
         return IsBackupName(name, base);
       })) {
    FileSystem::Status other;
    // Being one file is what counts, not equal bytes: a copy or a symbolic link under a backup
    // name adds nothing.
    if (m_fs.GetEntryStatus(target.parent_path() / PathOfUtf8(name), other) == 0 && !other.Link &&
        SameFile(other, status)) {
      ++count;
    }
  }
  return count;
}

// Any failure answers false, so KeepIn goes on to another number instead of relying on a backup it
// could not compare.
bool RegisterBackups::SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  FileSystem::Handle first = FileSystem::kNoHandle;
  FileSystem::Handle second = FileSystem::kNoHandle;
  if (m_fs.Open(a, FileSystem::OpenMode::ReadOnly, first, 0) != 0) return false;
  HandleGuard firstGuard(m_fs, first);
  if (m_fs.Open(b, FileSystem::OpenMode::ReadOnly, second, 0) != 0) return false;
  HandleGuard secondGuard(m_fs, second);
  FileSystem::Status statusA;
  FileSystem::Status statusB;
  if (m_fs.GetStatus(first, statusA) != 0 || m_fs.GetStatus(second, statusB) != 0 ||
      !statusA.Regular || statusA.Size != statusB.Size) {
    return false;
  }
  auto bufferA = std::make_unique<unsigned char[]>(kCopyBlock);
  auto bufferB = std::make_unique<unsigned char[]>(kCopyBlock);
  for (;;) {
    std::size_t doneA = 0;
    if (m_fs.Read(first, bufferA.get(), kCopyBlock, doneA) != 0) return false;
    if (doneA == 0) return true;
    std::size_t doneB = 0;
    // The first read may come short, so exactly as many bytes are asked of the second file, which
    // keeps both at the same offset.
    if (ReadUpTo(m_fs, second, bufferB.get(), doneA, doneB) != 0 || doneB != doneA) return false;
    if (!std::equal(bufferA.get(), bufferA.get() + doneA, bufferB.get())) return false;
  }
}

int RegisterBackups::CopyTo(const std::filesystem::path& source, const Place& place,
                            const std::filesystem::path& destination) {
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(source, FileSystem::OpenMode::ReadOnly, in, 0)) return error;
  HandleGuard inGuard(m_fs, in);
  NewVersion copy(m_fs);
  if (const int error = copy.Create(place.Folder, place.Base)) return error;
  // Failures here are thrown, not returned, so they bypass KeepIn's handling of error codes. The
  // destination name is given only after the bytes are written and synced.
  CopyBytes(in, copy);
  return copy.KeepAs(destination);
}

void RegisterBackups::CopyBytes(FileSystem::Handle in, NewVersion& copy) {
  ReadToEnd(
      m_fs, in,
      [&](const unsigned char* data, std::size_t size) {
        if (const int error = copy.Write(data, size)) ThrowOsError(error, m_errorName);
      },
      m_ticker, m_errorName);
  if (const int error = copy.Sync()) ThrowOsError(error, m_errorName);
  // The copy gets the register's owner, group and access list only now that it holds the bytes;
  // where it cannot, it stays readable by this user alone.
  static_cast<void>(copy.TakeAttributesOf(in));
}

RegisterBackups::InPlace RegisterBackups::KeepIn(const Place& place,
                                                 const std::filesystem::path& target,
                                                 const FileSystem::Status& current, bool mayLink) {
  // The first free number ends the search: if 0 holds other bytes and 1 is free, the backup
  // becomes 1, and 2 is not looked at.
  for (int number = 0; number < 10000; ++number) {
    const std::filesystem::path backup = place.Folder / PathOfUtf8(BackupName(place.Base, number));
    FileSystem::Status existing;
    const int statusError = m_fs.GetEntryStatus(backup, existing);
    if (statusError == 0) {
      // A backup that already holds these bytes is enough, unless it is the very file about
      // to be rewritten in place.
      const bool sameFile = SameFile(existing, current) && !existing.Link;
      // Another user's file, or one with a name elsewhere, could be removed behind this
      // user's back: it is no backup of theirs.
      if (sameFile ? mayLink : (OwnSibling(existing) && SameBytes(backup, target))) {
        return {{true, 0}, backup};
      }
      continue;
    }
    if (statusError != NotFoundOsError()) continue;
    if (mayLink && !place.Private) {
      const int linkError = m_fs.Link(target, backup);
      if (linkError == 0) {
        m_fs.SyncFolder(place.Folder);
        return {{true, 0}, backup};
      }
      // The name was taken after the status check found it free, so the next number is tried.
      if (linkError == AlreadyExistsOsError()) continue;
    }
    // Whatever kept the second name from being made, a copy is made instead.
    const int error = CopyTo(target, place, backup);
    if (error == 0) return {{true, 0}, backup};
    if (error != AlreadyExistsOsError()) return {{false, error}, {}};  // this place takes none
  }
  return {};
}

RegisterBackups::Kept RegisterBackups::KeepBackup(const std::filesystem::path& target,
                                                  bool mayLink) {
  FileSystem::Status current;
  if (const int error = m_fs.GetPathStatus(target, current)) ThrowOsError(error, m_errorName);
  Kept kept;
  const auto attempt = [&](const Place& place) {
    InPlace done = KeepIn(place, target, current, mayLink);
    // Each attempt overwrites the path, and a failed one empties it, so it belongs to the last
    // place tried.
    kept.Path = std::move(done.Path);
    return done.Answer;
  };
  TryPlaces(m_fs, target, attempt, m_errorName);
  return kept;
}
