#include "registry/RegisterFile.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "registry/IoError.h"

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
constexpr char kTemporaryMark[] = ".~";
constexpr std::size_t kRandomLetters = 8;
constexpr char kTemporaryEnd[] = ".tmp";
// Outcomes of the copy that are no system error: a write that stored nothing, and a second name
// not even tried.
constexpr int kMediumFull = -1;
constexpr int kNoSecondName = -2;

bool SameFile(const FileSystem::Status& a, const FileSystem::Status& b) {
  return a.Device == b.Device && a.FileNumber == b.FileNumber;
}

bool RefusedAccess(int osError) { return IoCodeFromOsError(osError) == kIoAccessDenied; }

// Closes a handle on every path out of a scope, unless it was released.
class HandleGuard final {
 public:
  HandleGuard(FileSystem& fs, FileSystem::Handle handle) : m_fs(fs), m_handle(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard() {
    if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  }
  FileSystem::Handle Release() noexcept { return std::exchange(m_handle, FileSystem::kNoHandle); }

 private:
  FileSystem& m_fs;
  FileSystem::Handle m_handle;
};

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

}  // namespace

RegisterFile::RegisterFile(FileSystem& fs, std::filesystem::path path)
    : m_fs(fs),
      m_path(std::move(path)),
      m_name(m_path.string()),
      m_random(std::random_device{}()) {}

RegisterFile::~RegisterFile() {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
}

void RegisterFile::Throw(int osError) const { ThrowOsError(osError, m_name); }

FileSystem::Status RegisterFile::Open() {
  // A handle held from before would hold the lock against the new one.
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
  m_readOnly = false;
  Forget();
  // The lock is checked to be on the file the name still gives: a copy that saved between the
  // open and the lock has put a new file in place, whose lock it holds.
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path target;
    if (const int error = m_fs.ResolveLinks(m_path, target)) Throw(error);
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(target, FileSystem::OpenMode::ReadWrite, handle, 0)) {
      Throw(error);
    }
    HandleGuard guard(m_fs, handle);
    FileSystem::Status status;
    if (const int error = m_fs.GetStatus(handle, status)) Throw(error);
    // A folder, device or pipe named like the data file holds no register.
    if (!status.Regular) throw IoError(kIoAccessDenied, m_name);
    const int lockError = m_fs.LockExclusive(handle);
    m_readOnly = lockError == LockHeldElsewhereOsError();
    if (lockError == 0 && attempt < 3) {
      FileSystem::Status named;
      if (m_fs.GetPathStatus(target, named) == 0 && !SameFile(named, status)) continue;
    }
    m_handle = guard.Release();
    return status;
  }
}

void RegisterFile::LetGoWhenReadOnly() noexcept {
  if (m_readOnly && m_handle != FileSystem::kNoHandle) {
    m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
  }
}

void RegisterFile::RefuseWhenReadOnly() {
  if (!m_readOnly && m_handle == FileSystem::kNoHandle) {
    // The file did not exist at start-up; another copy may have made it since.
    try {
      Open();
    } catch (const IoError&) {
      // Still no file, or none that can be opened: the save says what is wrong.
    }
    LetGoWhenReadOnly();
  }
  if (m_readOnly) throw RegisterReadOnly();
}

std::filesystem::path RegisterFile::TemporaryPathFor(const std::filesystem::path& target) {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix = kTemporaryMark;
  for (std::size_t i = 0; i < kRandomLetters; ++i) suffix += kLetters[pick(m_random)];
  suffix += kTemporaryEnd;
  std::filesystem::path temporary = target;
  temporary += suffix;
  return temporary;
}

bool RegisterFile::IsTemporaryName(const std::string& name, const std::string& fileName) {
  // fileName, anything (a backup's own suffix), ".~", eight letters or digits, ".tmp".
  const std::size_t tail = sizeof kTemporaryMark - 1 + kRandomLetters + sizeof kTemporaryEnd - 1;
  if (!name.starts_with(fileName) || name.size() < fileName.size() + tail ||
      !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  const std::size_t mark = name.size() - tail;
  if (name.compare(mark, sizeof kTemporaryMark - 1, kTemporaryMark) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark + 2),
                     name.begin() + static_cast<std::ptrdiff_t>(mark + 2 + kRandomLetters),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

void RegisterFile::RemoveLeftovers(const std::filesystem::path& target) {
  std::vector<std::string> names;
  if (m_fs.ListFolder(FolderOf(target), names) != 0) return;
  const std::string fileName = target.filename().string();
  for (const auto& name : names) {
    // Only this copy writes the register while it holds the lock, so a temporary file of it is
    // a leftover of a save that was killed. What cannot be removed is left alone.
    if (IsTemporaryName(name, fileName)) m_fs.Remove(target.parent_path() / name);
  }
}

void RegisterFile::WriteAll(FileSystem::Handle handle, const Producer& produce,
                            std::uint64_t& written) {
  written = 0;
  produce([&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
      std::size_t done = 0;
      if (const int error = m_fs.Write(handle, bytes, size, done)) Throw(error);
      // A write that stores nothing and reports nothing: the medium is full.
      if (done == 0) throw IoError(kIoDiskFull, m_name);
      bytes += done;
      size -= done;
      written += done;
    }
  });
}

void RegisterFile::Adopt(FileSystem::Handle handle) {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  m_handle = handle;
}

void RegisterFile::Rewrite(const Producer& produce, bool keepBackup) {
  RefuseWhenReadOnly();
  Forget();
  std::filesystem::path target;
  if (const int error = m_fs.ResolveLinks(m_path, target)) Throw(error);

  // The file to be replaced, opened as writing it would be: a file that may not be written, or
  // is no plain file, is refused before anything is made.
  FileSystem::Handle existing = FileSystem::kNoHandle;
  FileSystem::Status status;
  const int openError = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, existing, 0);
  const bool exists = openError == 0;
  if (!exists && openError != NotFoundOsError()) Throw(openError);
  HandleGuard existingGuard(m_fs, exists ? existing : FileSystem::kNoHandle);
  if (exists) {
    if (const int error = m_fs.GetStatus(existing, status)) Throw(error);
    if (!status.Regular) throw IoError(kIoAccessDenied, m_name);
  }
  RemoveLeftovers(target);

  // The way: a new version put in place by a rename, unless that would split a file of several
  // names, or the folder takes no new name, or the new file cannot be given what the old one
  // had. A backup that is a second name of the file (left by a save that stopped before its
  // rename) is no name the user gave it.
  bool inPlace = exists && status.LinkCount > 1 + BackupNamesOf(target, status);
  std::filesystem::path temporary;
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (!inPlace) {
    for (int attempt = 0;; ++attempt) {
      temporary = TemporaryPathFor(target);
      const int error = m_fs.Open(temporary, FileSystem::OpenMode::CreateExclusive, handle,
                                  exists ? status.Permissions : 0666);
      if (error == 0) break;
      handle = FileSystem::kNoHandle;
      if (error == AlreadyExistsOsError() && attempt < 100) continue;
      if (exists && RefusedAccess(error)) {
        inPlace = true;
        break;
      }
      Throw(error);
    }
  }
  if (!inPlace && exists && m_fs.CopyAttributes(existing, handle) != 0) {
    m_fs.Close(handle);
    m_fs.Remove(temporary);
    handle = FileSystem::kNoHandle;
    inPlace = true;
  }
  if (inPlace) {
    RewriteInPlace(existing, target, produce, keepBackup);
    return;
  }
  if (exists) m_fs.Close(existingGuard.Release());

  std::optional<std::filesystem::path> backup;
  const bool held = m_handle != FileSystem::kNoHandle;
  try {
    std::uint64_t written = 0;
    WriteAll(handle, produce, written);
    if (const int error = m_fs.Sync(handle)) Throw(error);
    bool made = false;
    if (keepBackup && exists) {
      const std::filesystem::path kept = KeepBackup(target, false, made);
      if (made) backup = kept;
    }
    // The new file is locked before it takes the name, so that the name never gives a file
    // another copy could lock.
    m_fs.LockExclusive(handle);
    // Where an open file cannot be replaced, the old file's handle goes for the rename; the new
    // file keeps its handle and lock throughout.
    if (const int error = m_fs.ReplaceHeld(temporary, target, m_handle)) Throw(error);
  } catch (...) {
    m_fs.Close(handle);
    m_fs.Remove(temporary);
    // A failed save leaves nothing new behind; the next one keeps the backup again.
    if (backup) m_fs.Remove(*backup);
    if (held && m_handle == FileSystem::kNoHandle) {
      // The old file stayed in place but its handle went for the rename: it is opened and locked
      // again. Another copy that took the lock in between keeps it, and this one only reads.
      try {
        Open();
      } catch (...) {
        // No file that can be opened: the next change tries again.
      }
      LetGoWhenReadOnly();
    }
    throw;
  }
  Adopt(handle);
  // The new version is complete and in place; a folder that cannot be synced only means the
  // rename may not yet be on disk, and the old or the new version is there after a crash.
  m_fs.SyncFolder(FolderOf(target));
  FileSystem::Status written;
  if (m_fs.GetStatus(handle, written) == 0) m_known = written;
}

void RegisterFile::RewriteInPlace(FileSystem::Handle handle, const std::filesystem::path& target,
                                  const Producer& produce, bool keepBackup) {
  // The file's bytes are safe on disk before the first of them changes, in a new copy or one
  // kept before.
  bool made = false;
  const std::filesystem::path backup = KeepBackup(target, true, made);
  try {
    std::uint64_t written = 0;
    if (const int error = m_fs.SetPosition(handle, 0)) Throw(error);
    WriteAll(handle, produce, written);
    if (const int error = m_fs.Truncate(handle, written)) Throw(error);
    if (const int error = m_fs.Sync(handle)) Throw(error);
  } catch (...) {
    // The old bytes go back from the backup, so the file is as it was; failing that, the backup
    // stays, and holds them.
    bool restored = false;
    {
      try {
        FileSystem::Handle source = FileSystem::kNoHandle;
        if (m_fs.Open(backup, FileSystem::OpenMode::ReadOnly, source, 0) == 0) {
          HandleGuard sourceGuard(m_fs, source);
          std::uint64_t copied = 0;
          m_fs.SetPosition(handle, 0);
          WriteAll(
              handle,
              [&](const Sink& write) {
                auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
                for (;;) {
                  std::size_t done = 0;
                  if (const int error = m_fs.Read(source, buffer.get(), kCopyBlock, done)) {
                    Throw(error);
                  }
                  if (done == 0) break;
                  write(buffer.get(), done);
                }
              },
              copied);
          restored = m_fs.Truncate(handle, copied) == 0 && m_fs.Sync(handle) == 0;
        }
      } catch (...) {
        restored = false;
      }
      if (restored && made && !keepBackup) m_fs.Remove(backup);
    }
    throw;
  }
  // The copy was only the safety of this rewrite, unless a backup was asked for.
  if (made && !keepBackup) m_fs.Remove(backup);
  FileSystem::Status status;
  if (m_handle != FileSystem::kNoHandle && m_fs.GetStatus(m_handle, status) == 0) {
    FileSystem::Status named;
    if (m_fs.GetPathStatus(target, named) == 0 && SameFile(named, status)) m_known = status;
  }
}

std::uint64_t RegisterFile::BackupNamesOf(const std::filesystem::path& target,
                                          const FileSystem::Status& status) {
  std::vector<std::string> names;
  if (status.LinkCount < 2 || m_fs.ListFolder(FolderOf(target), names) != 0) return 0;
  const std::string prefix = target.filename().string() + ".bak";
  std::uint64_t count = 0;
  for (const auto& name : names) {
    FileSystem::Status other;
    if (name.starts_with(prefix) && m_fs.GetPathStatus(target.parent_path() / name, other) == 0 &&
        SameFile(other, status)) {
      ++count;
    }
  }
  return count;
}

bool RegisterFile::SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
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
    std::size_t doneB = 0;
    while (doneB < doneA) {
      std::size_t more = 0;
      if (m_fs.Read(second, bufferB.get() + doneB, doneA - doneB, more) != 0 || more == 0) {
        return false;
      }
      doneB += more;
    }
    if (doneA == 0) return true;
    if (!std::equal(bufferA.get(), bufferA.get() + doneA, bufferB.get())) return false;
  }
}

int RegisterFile::CopyTo(const std::filesystem::path& source,
                         const std::filesystem::path& destination) {
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(source, FileSystem::OpenMode::ReadOnly, in, 0)) return error;
  HandleGuard inGuard(m_fs, in);
  FileSystem::Status status;
  if (const int error = m_fs.GetStatus(in, status)) return error;
  const std::filesystem::path temporary = TemporaryPathFor(destination);
  FileSystem::Handle out = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(temporary, FileSystem::OpenMode::CreateExclusive, out,
                                  status.Permissions & 0666)) {
    return error;
  }
  int error = 0;
  {
    HandleGuard outGuard(m_fs, out);
    auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
    while (error == 0) {
      std::size_t got = 0;
      if ((error = m_fs.Read(in, buffer.get(), kCopyBlock, got)) != 0 || got == 0) break;
      for (std::size_t put = 0; put < got && error == 0;) {
        std::size_t done = 0;
        error = m_fs.Write(out, buffer.get() + put, got - put, done);
        if (error == 0 && done == 0) error = kMediumFull;
        put += done;
      }
    }
    if (error == 0) error = m_fs.Sync(out);
    const int closeError = m_fs.Close(outGuard.Release());
    if (error == 0) error = closeError;
  }
  if (error == 0) {
    // A second name never replaces a file that took the name meanwhile; where there are no
    // second names, a rename gives it.
    error = m_fs.Link(temporary, destination);
    if (error != 0 && error != AlreadyExistsOsError()) {
      FileSystem::Status taken;
      error = m_fs.GetPathStatus(destination, taken) == 0 ? AlreadyExistsOsError()
                                                          : m_fs.Rename(temporary, destination);
    }
  }
  m_fs.Remove(temporary);
  if (error == 0) m_fs.SyncFolder(FolderOf(destination));
  return error;
}

std::filesystem::path RegisterFile::KeepBackup(const std::filesystem::path& target, bool copy,
                                               bool& made) {
  made = false;
  FileSystem::Status current;
  if (const int error = m_fs.GetPathStatus(target, current)) Throw(error);
  std::vector<std::filesystem::path> folders{FolderOf(target)};
  if (const std::filesystem::path own = PrivateBackupFolder(); !own.empty()) folders.push_back(own);
  int lastError = 0;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    const std::filesystem::path& folder = folders[f];
    if (f > 0) {
      // The user's own folder, made with its parents where they are missing.
      std::filesystem::path made;
      for (const auto& part : folder) {
        made /= part;
        m_fs.CreateFolder(made);
      }
    }
    for (int number = 0; number < 10000; ++number) {
      std::filesystem::path backup = folder / target.filename();
      backup += number == 0 ? std::string(".bak") : ".bak" + std::to_string(number);
      FileSystem::Status existing;
      const int statusError = m_fs.GetPathStatus(backup, existing);
      if (statusError == 0) {
        // A backup that already holds these bytes is enough, unless it is the very file about
        // to be rewritten in place.
        const bool sameFile = SameFile(existing, current);
        if (sameFile ? !copy : SameBytes(backup, target)) return backup;
        continue;
      }
      if (statusError != NotFoundOsError()) continue;
      int error = copy ? kNoSecondName : m_fs.Link(target, backup);
      if (error == 0) {
        m_fs.SyncFolder(folder);
        made = true;
        return backup;
      }
      if (error == AlreadyExistsOsError()) continue;
      // Whatever kept the second name from being made, a copy is made instead.
      error = CopyTo(target, backup);
      if (error == 0) {
        made = true;
        return backup;
      }
      if (error == AlreadyExistsOsError()) continue;
      lastError = error;
      break;  // this folder takes no backup
    }
    // Only a folder that takes no new names sends the backup to the user's own folder.
    if (lastError != 0 && !RefusedAccess(lastError)) break;
  }
  if (lastError == kMediumFull || lastError == 0) throw IoError(kIoDiskFull, m_name);
  Throw(lastError);
}

bool RegisterFile::TryAppend(const void* data, std::size_t size) {
  RefuseWhenReadOnly();
  if (!m_known || m_handle == FileSystem::kNoHandle) return false;
  // The file the name gives now must be the one held open, and exactly as last read or written.
  std::filesystem::path target;
  FileSystem::Status named;
  FileSystem::Status held;
  if (m_fs.ResolveLinks(m_path, target) != 0 || m_fs.GetPathStatus(target, named) != 0 ||
      m_fs.GetStatus(m_handle, held) != 0 || !held.Regular || !SameFile(named, held) ||
      !SameFile(held, *m_known) || held.Size != m_known->Size ||
      held.ModifiedNs != m_known->ModifiedNs) {
    Forget();
    return false;
  }
  const std::uint64_t oldSize = held.Size;
  if (const int error = m_fs.SetPosition(m_handle, oldSize)) Throw(error);
  try {
    std::uint64_t written = 0;
    WriteAll(
        m_handle, [&](const Sink& write) { write(data, size); }, written);
    if (const int error = m_fs.SyncData(m_handle)) Throw(error);
  } catch (...) {
    // Back to the old length, so the file is byte for byte as it was. Should that fail too, a
    // fragment may stay at the end: loads ignore it, and the next write is a whole new version.
    if (m_fs.Truncate(m_handle, oldSize) != 0 || m_fs.SyncData(m_handle) != 0) Forget();
    throw;
  }
  FileSystem::Status after;
  if (m_fs.GetStatus(m_handle, after) == 0) {
    m_known = after;
  } else {
    Forget();
  }
  return true;
}
