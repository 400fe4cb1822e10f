#include "registry/ChangeLog.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "registry/FileHandles.h"
#include "registry/SiblingNames.h"

namespace {

constexpr char kMagic[8] = {'R', 'G', 'C', 'H', 'A', 'N', 'G', 'E'};
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 96;
// An entry and its own digest: a slot is whole or no entry at all.
constexpr std::size_t kSlotSize = kEntrySize + 8;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t Fnv(const unsigned char* data, std::size_t size, std::uint64_t hash = kFnvOffset) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= kFnvPrime;
  }
  return hash;
}

void Put(unsigned char*& at, std::uint64_t value, std::size_t bytes = 8) {
  for (std::size_t i = 0; i < bytes; ++i) *at++ = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t Get(const unsigned char*& at, std::size_t bytes = 8) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{*at++} << (8 * i);
  return value;
}

void PutState(unsigned char*& at, const FileSystem::Status& state) {
  Put(at, state.Device);
  Put(at, state.FileNumber);
  Put(at, state.Size);
  Put(at, static_cast<std::uint64_t>(state.ModifiedNs));
}

FileSystem::Status GetState(const unsigned char*& at) {
  FileSystem::Status state;
  state.Regular = true;
  state.Device = Get(at);
  state.FileNumber = Get(at);
  state.Size = Get(at);
  state.ModifiedNs = static_cast<std::int64_t>(Get(at));
  return state;
}

// The same file in the same state: the same size and time of change.
bool SameState(const FileSystem::Status& a, const FileSystem::Status& b) {
  return SameFile(a, b) && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
}

}  // namespace

std::uint64_t RecordDigest(const EnterpriseRecord& record) noexcept {
  return Fnv(reinterpret_cast<const unsigned char*>(&record), sizeof record);
}

std::filesystem::path ChangeLog::PathFor(const std::filesystem::path& target) {
  return FolderOf(target) / PathOfUtf8(ChangeLogName(Utf8Of(target.filename())));
}

std::string ChangeLog::NoticeOf(const std::filesystem::path& target,
                                const Reading::Untrusted& log) {
  std::string text =
      WithPath(log.OwnerMayNotWrite ? kChangeLogOfStrangerMessage : kChangeLogNotPlainMessage,
               PathFor(target));
  text.replace(text.find("%2"), 2, UserName(log.Owner));
  return text;
}

bool ChangeLog::MayWrite(std::uint64_t user, const FileSystem::Status& registerStatus) {
  return user == registerStatus.Owner ||
         ((registerStatus.Permissions & 0020) != 0 && UserInGroup(user, registerStatus.Group));
}

bool ChangeLog::Trusted(const FileSystem::Status& log, const FileSystem::Status& registerStatus) {
  // Only someone who may write the register could have made it, and no one else may change it:
  // no wider rights than the register's, and rights for a group only when it is the register's.
  const bool groupRights = (log.Permissions & 0070) != 0;
  return log.Regular && !log.Link && MayWrite(log.Owner, registerStatus) &&
         (log.Permissions & 0777 & ~registerStatus.Permissions) == 0 &&
         (!groupRights || log.Group == registerStatus.Group);
}

std::optional<std::vector<ChangeLog::Entry>> ChangeLog::ReadOpen(FileSystem::Handle handle) {
  std::vector<unsigned char> bytes(kHeaderSize + kMostEntries * kSlotSize);
  if (m_fs.SetPosition(handle, 0) != 0) return std::nullopt;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    std::size_t done = 0;
    if (m_fs.Read(handle, bytes.data() + filled, bytes.size() - filled, done) != 0) {
      return std::nullopt;
    }
    if (done == 0) break;
    filled += done;
  }
  if (filled < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  const unsigned char* at = bytes.data() + sizeof kMagic;
  if (Get(at, 4) != kMostEntries) return std::nullopt;
  std::vector<Entry> entries;
  for (std::size_t slot = 0; slot < kMostEntries; ++slot) {
    const std::size_t offset = kHeaderSize + slot * kSlotSize;
    if (offset + kSlotSize > filled) break;
    at = bytes.data() + offset + kEntrySize;
    // A slot being written, or never written, is no entry.
    if (Get(at) != Fnv(bytes.data() + offset, kEntrySize)) continue;
    at = bytes.data() + offset;
    Entry entry;
    entry.Counter = Get(at);
    entry.What = static_cast<Kind>(Get(at, 4));
    Get(at, 4);
    entry.Argument = Get(at);
    entry.Digest = Get(at);
    entry.Before = GetState(at);
    entry.After = GetState(at);
    if (entry.Counter != 0 && entry.Counter % kMostEntries == slot) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.Counter < b.Counter; });
  return entries;
}

ChangeLog::Reading ChangeLog::Read(const std::filesystem::path& target,
                                   const FileSystem::Status& registerStatus) {
  const std::filesystem::path path = PathFor(target);
  Reading reading;
  FileSystem::Status named;
  if (m_fs.GetEntryStatus(path, named) != 0) return reading;
  if (!Trusted(named, registerStatus)) {
    reading.Distrusted = {named.Owner, !MayWrite(named.Owner, registerStatus)};
    return reading;
  }
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (m_fs.Open(path, FileSystem::OpenMode::ReadOnly, handle, 0) != 0) return reading;
  HandleGuard guard(m_fs, handle);
  FileSystem::Status opened;
  if (m_fs.GetStatus(handle, opened) != 0 || !SameFile(opened, named) ||
      !Trusted(opened, registerStatus)) {
    return reading;
  }
  // A slot being written as it is read fails its own digest and is no entry.
  reading.Entries = ReadOpen(handle);
  return reading;
}

std::optional<std::vector<ChangeLog::Entry>> ChangeLog::Chain(const std::vector<Entry>& entries,
                                                              const Position& from,
                                                              const FileSystem::Status& now) {
  if (entries.empty() || !SameState(entries.back().After, now)) return std::nullopt;
  // Where the chain starts: the entry after the known count, or, with no count known, the one
  // entry that starts from the known state (two would leave it open which).
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!SameState(entries[i].Before, from.State)) continue;
    if (from.Counter) {
      if (entries[i].Counter == *from.Counter + 1) first = i;
    } else {
      if (first) return std::nullopt;
      first = i;
    }
  }
  if (!first) return std::nullopt;
  std::vector<Entry> chain(entries.begin() + static_cast<std::ptrdiff_t>(*first), entries.end());
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (chain[i].Counter != chain[i - 1].Counter + 1 ||
        !SameState(chain[i].Before, chain[i - 1].After)) {
      return std::nullopt;
    }
  }
  return chain;
}

std::optional<std::uint64_t> ChangeLog::CounterAt(const std::vector<Entry>& entries,
                                                  const FileSystem::Status& now) {
  if (entries.empty() || !SameState(entries.back().After, now)) return std::nullopt;
  return entries.back().Counter;
}

FileSystem::Handle ChangeLog::OpenExisting(const std::filesystem::path& path,
                                           const FileSystem::Status& registerStatus) noexcept {
  FileSystem::Status named;
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (m_fs.GetEntryStatus(path, named) != 0 || !Trusted(named, registerStatus) ||
      m_fs.Open(path, FileSystem::OpenMode::ReadWrite, handle, 0) != 0) {
    return FileSystem::kNoHandle;
  }
  FileSystem::Status opened;
  if (m_fs.GetStatus(handle, opened) != 0 || !SameFile(opened, named)) {
    m_fs.Close(handle);
    return FileSystem::kNoHandle;
  }
  return handle;
}

bool ChangeLog::WriteEntry(FileSystem::Handle handle, const Entry& entry, bool header) {
  std::array<unsigned char, kSlotSize> slot{};
  unsigned char* at = slot.data();
  Put(at, entry.Counter);
  Put(at, static_cast<std::uint32_t>(entry.What), 4);
  Put(at, 0, 4);
  Put(at, entry.Argument);
  Put(at, entry.Digest);
  PutState(at, entry.Before);
  PutState(at, entry.After);
  Put(at, Fnv(slot.data(), kEntrySize));
  if (header) {
    std::array<unsigned char, kHeaderSize> start{};
    at = start.data();
    std::memcpy(at, kMagic, sizeof kMagic);
    at += sizeof kMagic;
    Put(at, kMostEntries, 4);
    Put(at, 0, 4);
    if (m_fs.SetPosition(handle, 0) != 0 ||
        WriteAll(m_fs, handle, start.data(), start.size()) != 0) {
      return false;
    }
  }
  return m_fs.SetPosition(handle, kHeaderSize + (entry.Counter % kMostEntries) * kSlotSize) == 0 &&
         WriteAll(m_fs, handle, slot.data(), slot.size()) == 0;
}

std::optional<std::uint64_t> ChangeLog::Add(const std::filesystem::path& target,
                                            FileSystem::Handle registerHandle,
                                            Entry entry) noexcept {
  try {
    const std::filesystem::path path = PathFor(target);
    FileSystem::Status registerStatus;
    if (m_fs.GetStatus(registerHandle, registerStatus) != 0) return std::nullopt;
    FileSystem::Handle handle = OpenExisting(path, registerStatus);
    if (handle != FileSystem::kNoHandle) {
      HandleGuard guard(m_fs, handle);
      // Only one change is logged at a time, under the register's lock: the next count is one
      // past the highest whole entry.
      const std::vector<Entry> entries = ReadOpen(handle).value_or(std::vector<Entry>{});
      entry.Counter = entries.empty() ? 1 : entries.back().Counter + 1;
      if (!WriteEntry(handle, entry, entries.empty())) return std::nullopt;
      return entry.Counter;
    }
    // A new log: written while it is closed to others, then given what the register has, or,
    // by a user who may not give it the register's owner, kept this user's with the register's
    // group and mode; one that would not be trusted so is removed again, never left more open
    // than the register. A name taken by anything else is left alone, and the log goes without.
    if (m_fs.Open(path, FileSystem::OpenMode::CreateExclusive, handle, 0600) != 0) {
      return std::nullopt;
    }
    HandleGuard guard(m_fs, handle);
    entry.Counter = 1;
    FileSystem::Status made;
    const bool given = WriteEntry(handle, entry, true) &&
                       (m_fs.CopyAttributes(registerHandle, handle) == 0 ||
                        m_fs.ShareLike(registerHandle, handle) == 0) &&
                       m_fs.GetStatus(handle, made) == 0 && Trusted(made, registerStatus);
    if (!given) {
      guard.Reset(FileSystem::kNoHandle);
      m_fs.Remove(path);
      return std::nullopt;
    }
    return entry.Counter;
  } catch (...) {
    return std::nullopt;
  }
}
