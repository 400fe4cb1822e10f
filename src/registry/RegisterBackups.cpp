#include "registry/RegisterBackups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/NewVersion.h"

namespace {

constexpr char kJournalMark[] = "REESTRON-JOURNAL";  // 16 bytes, no terminator written
constexpr std::size_t kJournalMarkSize = sizeof kJournalMark - 1;
constexpr std::uint64_t kLongestJournalPath = 1 << 16;

bool RefusedAccess(int osError) { return IoCodeFromOsError(osError) == kIoAccessDenied; }

void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetNumber(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Reads exactly `size` bytes; false at the end of the file or on an error.
bool ReadExactly(FileSystem& fs, FileSystem::Handle handle, void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    std::size_t done = 0;
    if (fs.Read(handle, bytes, size, done) != 0 || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

std::string AbsoluteName(const std::filesystem::path& target) {
  return std::filesystem::absolute(target).lexically_normal().string();
}

std::string JournalHeader(const std::filesystem::path& target, const FileSystem::Status& status) {
  std::string header(kJournalMark, kJournalMarkSize);
  const std::string name = AbsoluteName(target);
  PutNumber(header, name.size());
  header += name;
  PutNumber(header, status.Device);
  PutNumber(header, status.FileNumber);
  PutNumber(header, status.Size);
  return header;
}

// A file of this program's making: a plain file, no link, of this user or of the register's owner.
bool Trusted(const FileSystem::Status& entry, const FileSystem::Status& registerStatus) {
  return entry.Regular && !entry.Link &&
         (entry.Owner == CurrentUserId() || entry.Owner == registerStatus.Owner);
}

}  // namespace

RegisterBackups::RegisterBackups(FileSystem& fs, std::string errorName)
    : m_fs(fs), m_errorName(std::move(errorName)) {}

std::string RegisterBackups::PrivateBase(const std::filesystem::path& target) {
  const std::string name = AbsoluteName(target);
  std::string base;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%' || c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      base += hex;
    } else {
      base += c;
    }
  }
  // A name the file system takes: a long path keeps its end, after a digest of the whole.
  constexpr std::size_t kLongest = 180;
  if (base.size() > kLongest) {
    std::uint64_t digest = 1469598103934665603ULL;
    for (const char c : name) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    base = std::string(hex) + "..." + base.substr(base.size() - (kLongest - 19));
  }
  return base;
}

std::vector<RegisterBackups::Place> RegisterBackups::PlacesFor(
    const std::filesystem::path& target) {
  std::vector<Place> places{{FolderOf(target), target.filename().string(), false}};
  const std::string base = PrivateBase(target);
  for (auto& folder : PrivateBackupFolders()) places.push_back({std::move(folder), base, true});
  return places;
}

bool RegisterBackups::IsBackupName(const std::string& name, const std::string& base) {
  const std::string stem = base + ".bak";
  if (!name.starts_with(stem)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool RegisterBackups::Usable(const Place& place, bool create) {
  if (!place.Private) return true;
  if (!create) {
    FileSystem::Status status;
    if (m_fs.GetEntryStatus(place.Folder, status) != 0) return false;
  }
  // A folder someone else owns, or may enter, is never used: what it holds could be read, or
  // planted.
  return m_fs.MakePrivateFolder(place.Folder) == 0;
}

std::uint64_t RegisterBackups::BackupNamesOf(const std::filesystem::path& target,
                                             const FileSystem::Status& status) {
  std::vector<std::string> names;
  if (status.LinkCount < 2 || m_fs.ListFolder(FolderOf(target), names) != 0) return 0;
  const std::string base = target.filename().string();
  std::uint64_t count = 0;
  for (const auto& name : names) {
    FileSystem::Status other;
    if (IsBackupName(name, base) && m_fs.GetEntryStatus(target.parent_path() / name, other) == 0 &&
        !other.Link && SameFile(other, status)) {
      ++count;
    }
  }
  return count;
}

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
    if (!ReadExactly(m_fs, second, bufferB.get(), doneA)) return false;
    if (!std::equal(bufferA.get(), bufferA.get() + doneA, bufferB.get())) return false;
  }
}

int RegisterBackups::CopyTo(const std::filesystem::path& source, const Place& place,
                            const std::filesystem::path& destination) {
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(source, FileSystem::OpenMode::ReadOnly, in, 0)) return error;
  HandleGuard inGuard(m_fs, in);
  NewVersion copy(m_fs, m_errorName);
  if (const int error = copy.Create(place.Folder, place.Base)) return error;
  ReadToEnd(
      m_fs, in, [&](const unsigned char* data, std::size_t size) { copy.Write(data, size); },
      m_ticker, m_errorName);
  copy.Sync();
  // The copy gets the register's owner, group and access list only now that it holds the bytes;
  // where it cannot, it stays readable by this user alone.
  copy.TakeAttributesOf(in);
  return copy.KeepAs(destination);
}

RegisterBackups::Kept RegisterBackups::KeepBackup(const std::filesystem::path& target,
                                                  bool mayLink) {
  FileSystem::Status current;
  if (const int error = m_fs.GetPathStatus(target, current)) ThrowOsError(error, m_errorName);
  int firstError = 0;
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(place, true)) continue;
    int error = 0;
    for (int number = 0; number < 10000; ++number) {
      std::filesystem::path backup = place.Folder / place.Base;
      backup += number == 0 ? std::string(".bak") : ".bak" + std::to_string(number);
      FileSystem::Status existing;
      const int statusError = m_fs.GetEntryStatus(backup, existing);
      if (statusError == 0) {
        // A backup that already holds these bytes is enough, unless it is the very file about
        // to be rewritten in place.
        const bool sameFile = SameFile(existing, current) && !existing.Link;
        if (sameFile ? mayLink
                     : (existing.Regular && !existing.Link && SameBytes(backup, target))) {
          return {backup};
        }
        continue;
      }
      if (statusError != NotFoundOsError()) continue;
      if (mayLink && !place.Private) {
        const int linkError = m_fs.Link(target, backup);
        if (linkError == 0) {
          m_fs.SyncFolder(place.Folder);
          return {backup};
        }
        if (linkError == AlreadyExistsOsError()) continue;
      }
      // Whatever kept the second name from being made, a copy is made instead.
      error = CopyTo(target, place, backup);
      if (error == 0) return {backup};
      if (error == AlreadyExistsOsError()) continue;
      break;  // this place takes no backup
    }
    if (firstError == 0) firstError = error;
    // Only a folder that takes no new names sends the backup further; a full disk or a broken
    // medium is said as it is.
    if (!place.Private && error != 0 && !RefusedAccess(error)) break;
  }
  if (firstError == 0) throw IoError(kIoAccessDenied, m_errorName);
  ThrowOsError(firstError, m_errorName);
}

std::filesystem::path RegisterBackups::BeginJournal(const std::filesystem::path& target,
                                                    const FileSystem::Status& status) {
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(target, FileSystem::OpenMode::ReadOnly, in, 0)) {
    ThrowOsError(error, m_errorName);
  }
  HandleGuard inGuard(m_fs, in);
  const std::string header = JournalHeader(target, status);
  int firstError = 0;
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(place, true)) continue;
    NewVersion journal(m_fs, m_errorName);
    int error = journal.Create(place.Folder, place.Base);
    if (error == 0) {
      if (const int seekError = m_fs.SetPosition(in, 0)) ThrowOsError(seekError, m_errorName);
      journal.Write(header.data(), header.size());
      std::uint64_t copied = 0;
      ReadToEnd(
          m_fs, in,
          [&](const unsigned char* data, std::size_t size) {
            journal.Write(data, size);
            copied += size;
          },
          m_ticker, m_errorName);
      // The file changed while it was copied: no journal could put it back.
      if (copied != status.Size) throw IoError(kIoReadBeyondEnd, m_errorName);
      journal.Sync();
      journal.TakeAttributesOf(in);
      const std::filesystem::path name = place.Folder / JournalName(place.Base);
      error = journal.RenameTo(name);
      if (error == 0) return name;
    }
    if (firstError == 0) firstError = error;
    if (!place.Private && !RefusedAccess(error)) break;
  }
  if (firstError == 0) throw IoError(kIoAccessDenied, m_errorName);
  ThrowOsError(firstError, m_errorName);
}

void RegisterBackups::EndJournal(const std::filesystem::path& journal) noexcept {
  m_fs.Remove(journal);
  m_fs.SyncFolder(FolderOf(journal));
}

void RegisterBackups::CopyBack(FileSystem::Handle journal, std::uint64_t size,
                               FileSystem::Handle file) {
  if (const int error = m_fs.SetPosition(file, 0)) ThrowOsError(error, m_errorName);
  std::uint64_t copied = 0;
  ReadToEnd(
      m_fs, journal,
      [&](const unsigned char* data, std::size_t count) {
        WriteFully(m_fs, file, data, count, m_errorName);
        copied += count;
      },
      m_ticker, m_errorName);
  if (copied != size) throw IoError(kIoReadBeyondEnd, m_errorName);
  if (const int error = m_fs.Truncate(file, size)) ThrowOsError(error, m_errorName);
  if (const int error = m_fs.Sync(file)) ThrowOsError(error, m_errorName);
}

bool RegisterBackups::RollBack(const std::filesystem::path& target, FileSystem::Handle handle,
                               const FileSystem::Status& status) {
  for (const Place& place : PlacesFor(target)) {
    const std::filesystem::path name = place.Folder / JournalName(place.Base);
    FileSystem::Status entry;
    if (m_fs.GetEntryStatus(name, entry) != 0 || !Trusted(entry, status) || !Usable(place, false)) {
      continue;
    }
    FileSystem::Handle journal = FileSystem::kNoHandle;
    if (m_fs.Open(name, FileSystem::OpenMode::ReadOnly, journal, 0) != 0) continue;
    HandleGuard guard(m_fs, journal);
    // Only the journal of this very file, complete, is rolled back; any other is left alone.
    std::array<unsigned char, kJournalMarkSize + 8> start{};
    if (!ReadExactly(m_fs, journal, start.data(), start.size()) ||
        !std::equal(kJournalMark, kJournalMark + kJournalMarkSize, start.begin())) {
      continue;
    }
    const std::uint64_t nameLength = GetNumber(start.data() + kJournalMarkSize);
    if (nameLength > kLongestJournalPath) continue;
    std::string journalFor(static_cast<std::size_t>(nameLength), '\0');
    std::array<unsigned char, 24> identity{};
    if (!ReadExactly(m_fs, journal, journalFor.data(), journalFor.size()) ||
        !ReadExactly(m_fs, journal, identity.data(), identity.size())) {
      continue;
    }
    const std::uint64_t size = GetNumber(identity.data() + 16);
    FileSystem::Status journalStatus;
    if (journalFor != AbsoluteName(target) || GetNumber(identity.data()) != status.Device ||
        GetNumber(identity.data() + 8) != status.FileNumber ||
        m_fs.GetStatus(journal, journalStatus) != 0 ||
        journalStatus.Size != start.size() + nameLength + identity.size() + size) {
      continue;
    }
    CopyBack(journal, size, handle);
    EndJournal(name);
    return true;
  }
  return false;
}

bool RegisterBackups::Restore(const std::filesystem::path& journal,
                              FileSystem::Handle handle) noexcept {
  try {
    FileSystem::Handle in = FileSystem::kNoHandle;
    if (m_fs.Open(journal, FileSystem::OpenMode::ReadOnly, in, 0) != 0) return false;
    HandleGuard guard(m_fs, in);
    FileSystem::Status status;
    std::array<unsigned char, kJournalMarkSize + 8> start{};
    if (m_fs.GetStatus(in, status) != 0 || !ReadExactly(m_fs, in, start.data(), start.size())) {
      return false;
    }
    const std::uint64_t skip = GetNumber(start.data() + kJournalMarkSize) + 24;
    const std::uint64_t header = start.size() + skip;
    if (status.Size < header || m_fs.SetPosition(in, header) != 0) return false;
    CopyBack(in, status.Size - header, handle);
    return true;
  } catch (...) {
    return false;
  }
}

void RegisterBackups::RemoveLeftovers(const std::filesystem::path& target) {
  for (const Place& place : PlacesFor(target)) {
    std::vector<std::string> names;
    if (!Usable(place, false) || m_fs.ListFolder(place.Folder, names) != 0) continue;
    for (const auto& name : names) {
      if (!IsTemporaryName(name, place.Base)) continue;
      // Only this copy writes the register while it holds the lock, so a temporary file of it
      // is a leftover of a save that was killed: if it is a plain file of this user's.
      const std::filesystem::path path = place.Folder / name;
      FileSystem::Status entry;
      if (m_fs.GetEntryStatus(path, entry) == 0 && entry.Regular && !entry.Link &&
          entry.Owner == CurrentUserId()) {
        m_fs.Remove(path);
      }
    }
  }
}
