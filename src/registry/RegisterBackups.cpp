#include "registry/RegisterBackups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/NewVersion.h"

namespace {

constexpr char kJournalMark[] = "REESTRON-JOURNAL";  // 16 bytes, no terminator written
constexpr std::size_t kJournalMarkSize = sizeof kJournalMark - 1;
constexpr std::uint64_t kJournalVersion = 2;
constexpr std::uint64_t kLongestJournalText = 1 << 16;
// A page's entry in the journal: the length of its new bytes and their digest.
constexpr std::size_t kLogEntry = 16;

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
  std::size_t filled = 0;
  return ReadUpTo(fs, handle, buffer, size, filled) == 0 && filled == size;
}

// As ReadExactly, at a position; throws the IoError of a read that fails or ends early.
void ReadAt(FileSystem& fs, FileSystem::Handle handle, std::uint64_t offset, void* buffer,
            std::size_t size, const std::string& errorName) {
  if (const int error = fs.SetPosition(handle, offset)) ThrowOsError(error, errorName);
  if (!ReadExactly(fs, handle, buffer, size)) throw IoError(kIoReadBeyondEnd, errorName);
}

std::string AbsoluteName(const std::filesystem::path& target) {
  return Utf8Of(std::filesystem::absolute(target).lexically_normal());
}

// A journal this user may apply: a plain file of this user's own with no other name, so that
// nobody else made it or can change it.
bool OwnJournal(const FileSystem::Status& entry) {
  return entry.Regular && !entry.Link && entry.LinkCount == 1 && entry.Owner == CurrentUserId();
}

// A backup this user may count on: the same, so that nobody else can remove it or change it.
bool OwnBackup(const FileSystem::Status& entry) { return OwnJournal(entry); }

// Whether the last name of the path a journal names (as its system wrote it) is the register's
// file name, letter case aside: a journal in a private folder made under another spelling of
// the register's path.
bool SameFileName(const std::string& journalPath, const std::filesystem::path& target) {
  const std::size_t slash = journalPath.find_last_of("/\\");
  const std::string named =
      slash == std::string::npos ? journalPath : journalPath.substr(slash + 1);
  const std::string own = Utf8Of(target.filename());
  return std::equal(named.begin(), named.end(), own.begin(), own.end(), [](char a, char b) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
  });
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
    // Never from the middle of a character: the name must stay UTF-8.
    std::size_t from = base.size() - (kLongest - 19);
    while (from < base.size() && (static_cast<unsigned char>(base[from]) & 0xC0) == 0x80) ++from;
    base = std::string(hex) + "..." + base.substr(from);
  }
  return base;
}

std::vector<RegisterBackups::Place> RegisterBackups::PlacesFor(
    const std::filesystem::path& target) {
  std::vector<Place> places{{FolderOf(target), Utf8Of(target.filename()), false}};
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
  const std::string base = Utf8Of(target.filename());
  std::uint64_t count = 0;
  for (const auto& name : names) {
    FileSystem::Status other;
    if (IsBackupName(name, base) &&
        m_fs.GetEntryStatus(target.parent_path() / PathOfUtf8(name), other) == 0 && !other.Link &&
        SameFile(other, status)) {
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
      std::filesystem::path backup = place.Folder / PathOfUtf8(place.Base);
      backup += number == 0 ? std::string(".bak") : ".bak" + std::to_string(number);
      FileSystem::Status existing;
      const int statusError = m_fs.GetEntryStatus(backup, existing);
      if (statusError == 0) {
        // A backup that already holds these bytes is enough, unless it is the very file about
        // to be rewritten in place.
        const bool sameFile = SameFile(existing, current) && !existing.Link;
        // Another user's file, or one with a name elsewhere, could be removed behind this
        // user's back: it is no backup of theirs.
        if (sameFile ? mayLink : (OwnBackup(existing) && SameBytes(backup, target))) {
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

std::string JournalHeader::Encode() const {
  std::string out(kJournalMark, kJournalMarkSize);
  PutNumber(out, kJournalVersion);
  PutNumber(out, static_cast<std::uint64_t>(Stage));
  PutNumber(out, RegisterPath.size());
  out += RegisterPath;
  PutNumber(out, Device);
  PutNumber(out, FileNumber);
  PutNumber(out, OldSize);
  PutNumber(out, KeptAs.size());
  out += KeptAs;
  return out;
}

std::optional<JournalHeader> JournalHeader::Read(FileSystem& fs, FileSystem::Handle handle,
                                                 std::uint64_t& length) {
  std::array<unsigned char, kJournalMarkSize + 24> start{};
  if (fs.SetPosition(handle, 0) != 0 || !ReadExactly(fs, handle, start.data(), start.size()) ||
      !std::equal(kJournalMark, kJournalMark + kJournalMarkSize, start.begin()) ||
      GetNumber(start.data() + kJournalMarkSize) != kJournalVersion) {
    return std::nullopt;
  }
  JournalHeader header;
  const std::uint64_t stage = GetNumber(start.data() + kJournalMarkSize + 8);
  if (stage != static_cast<std::uint64_t>(State::Rewriting) &&
      stage != static_cast<std::uint64_t>(State::Restored)) {
    return std::nullopt;
  }
  header.Stage = static_cast<State>(stage);
  const std::uint64_t pathLength = GetNumber(start.data() + kJournalMarkSize + 16);
  if (pathLength == 0 || pathLength > kLongestJournalText) return std::nullopt;
  header.RegisterPath.resize(static_cast<std::size_t>(pathLength));
  std::array<unsigned char, 32> identity{};
  if (!ReadExactly(fs, handle, header.RegisterPath.data(), header.RegisterPath.size()) ||
      !ReadExactly(fs, handle, identity.data(), identity.size())) {
    return std::nullopt;
  }
  header.Device = GetNumber(identity.data());
  header.FileNumber = GetNumber(identity.data() + 8);
  header.OldSize = GetNumber(identity.data() + 16);
  const std::uint64_t keptLength = GetNumber(identity.data() + 24);
  // Only a restored journal tells where a changed file was kept.
  if (keptLength > kLongestJournalText || (keptLength != 0 && header.Stage != State::Restored)) {
    return std::nullopt;
  }
  header.KeptAs.resize(static_cast<std::size_t>(keptLength));
  if (!ReadExactly(fs, handle, header.KeptAs.data(), header.KeptAs.size())) return std::nullopt;
  length = start.size() + pathLength + identity.size() + keptLength;
  return header;
}

bool JournalHeader::Names(const FileSystem::Status& file) const {
  FileSystem::Status named;
  named.Device = Device;
  named.FileNumber = FileNumber;
  return SameFile(named, file);
}

std::uint64_t PageDigest(const unsigned char* data, std::size_t size) noexcept {
  // Each step is a one-to-one map of the state for a given word and of the word for a given
  // state, so a page that differs in any one word always gives another digest.
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  std::uint64_t state = 0x6A09E667F3BCC909ULL ^ size;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);
    state = (state ^ word) * kOdd;
    state ^= state >> 32;
  }
  std::uint64_t last = 0;
  for (std::size_t i = 0; at + i < size; ++i) last |= std::uint64_t{data[at + i]} << (8 * i);
  state = (state ^ last) * kOdd;
  state ^= state >> 29;
  state *= 0xBF58476D1CE4E5B9ULL;
  return state ^ (state >> 32);
}

std::unique_ptr<RegisterBackups::Journal> RegisterBackups::BeginJournal(
    const std::filesystem::path& target, const FileSystem::Status& status) {
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(target, FileSystem::OpenMode::ReadOnly, in, 0)) {
    ThrowOsError(error, m_errorName);
  }
  HandleGuard inGuard(m_fs, in);
  JournalHeader header;
  header.RegisterPath = AbsoluteName(target);
  header.Device = status.Device;
  header.FileNumber = status.FileNumber;
  header.OldSize = status.Size;
  const std::string encoded = header.Encode();
  int firstError = 0;
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(place, true)) continue;
    NewVersion made(m_fs, m_errorName);
    int error = made.Create(place.Folder, place.Base);
    if (error == 0) {
      if (const int seekError = m_fs.SetPosition(in, 0)) ThrowOsError(seekError, m_errorName);
      made.Write(encoded.data(), encoded.size());
      std::uint64_t copied = 0;
      ReadToEnd(
          m_fs, in,
          [&](const unsigned char* data, std::size_t size) {
            made.Write(data, size);
            copied += size;
          },
          m_ticker, m_errorName);
      // The file changed while it was copied: no journal could put it back.
      if (copied != status.Size) throw IoError(kIoReadBeyondEnd, m_errorName);
      made.Sync();
      // It stays this user's alone: only a journal of this user's own is ever applied.
      FileSystem::Status madeStatus;
      if (const int statusError = m_fs.GetStatus(made.Handle(), madeStatus)) {
        ThrowOsError(statusError, m_errorName);
      }
      const std::filesystem::path name = place.Folder / PathOfUtf8(JournalName(place.Base));
      // A journal still there, of an interrupted rewrite that is not this user's to apply or
      // of another file, is never replaced: the next place takes this one.
      error = made.KeepAs(name);
      if (error == 0) {
        auto journal = std::make_unique<Journal>(m_fs);
        journal->Name = name;
        journal->HeaderLength = encoded.size();
        journal->OldSize = status.Size;
        journal->Buffer = std::make_unique<unsigned char[]>(kCopyBlock);
        FileSystem::Handle log = FileSystem::kNoHandle;
        FileSystem::Status opened;
        if (const int openError = m_fs.Open(name, FileSystem::OpenMode::ReadWrite, log, 0)) {
          EndJournal(*journal);
          ThrowOsError(openError, m_errorName);
        }
        journal->Log.Reset(log);
        if (m_fs.GetStatus(log, opened) != 0 || !SameFile(opened, madeStatus) ||
            m_fs.SetPosition(log, encoded.size() + status.Size) != 0) {
          // Another file took the name meanwhile: it is not this rewrite's.
          journal->Log.Reset(FileSystem::kNoHandle);
          throw IoError(kIoAccessDenied, m_errorName);
        }
        return journal;
      }
      if (error == AlreadyExistsOsError()) continue;
    }
    if (firstError == 0) firstError = error;
    if (!place.Private && !RefusedAccess(error)) break;
  }
  if (firstError == 0) throw IoError(kIoAccessDenied, m_errorName);
  ThrowOsError(firstError, m_errorName);
}

void RegisterBackups::WriteThrough(Journal& journal, FileSystem::Handle file, const void* data,
                                   std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t taken = std::min(size, kCopyBlock - journal.Buffered);
    std::memcpy(journal.Buffer.get() + journal.Buffered, bytes, taken);
    journal.Buffered += taken;
    bytes += taken;
    size -= taken;
    if (journal.Buffered == kCopyBlock) FinishWrites(journal, file);
  }
}

void RegisterBackups::FinishWrites(Journal& journal, FileSystem::Handle file) {
  if (journal.Buffered == 0) return;
  // The buffer starts at a page of the register: whole blocks are written, each a whole number
  // of pages, and only the last may end within one.
  std::string entries;
  for (std::size_t at = 0; at < journal.Buffered; at += kJournalPage) {
    const std::size_t length = std::min(kJournalPage, journal.Buffered - at);
    PutNumber(entries, length);
    PutNumber(entries, PageDigest(journal.Buffer.get() + at, length));
  }
  // The digests go first: a register page that is new is always one the journal knows.
  WriteFully(m_fs, journal.Log.Get(), entries.data(), entries.size(), m_errorName);
  journal.Logged += journal.Buffered;
  WriteFully(m_fs, file, journal.Buffer.get(), journal.Buffered, m_errorName);
  journal.Buffered = 0;
  if (m_ticker) m_ticker();
}

void RegisterBackups::EndJournal(Journal& journal) noexcept {
  journal.Log.Reset(FileSystem::kNoHandle);
  m_fs.Remove(journal.Name);
  m_fs.SyncFolder(FolderOf(journal.Name));
}

bool RegisterBackups::Restore(Journal& journal, FileSystem::Handle file) noexcept {
  try {
    FileSystem::Status status;
    if (m_fs.GetStatus(file, status) != 0) return false;
    PutBack(journal.Log.Get(), journal.HeaderLength, journal.OldSize, file, status.Size,
            journal.Logged);
    return true;
  } catch (...) {
    return false;
  }
}

void RegisterBackups::PutBack(FileSystem::Handle journal, std::uint64_t headerLength,
                              std::uint64_t oldSize, FileSystem::Handle file, std::uint64_t size,
                              std::uint64_t end) {
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  if (size > oldSize) {
    if (const int error = m_fs.Truncate(file, oldSize)) ThrowOsError(error, m_errorName);
  }
  // A file cut shorter than the old one grows back from its end up.
  for (std::uint64_t at = size; at < oldSize;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, oldSize - at));
    ReadAt(m_fs, journal, headerLength + at, buffer.get(), count, m_errorName);
    if (const int error = m_fs.SetPosition(file, at)) ThrowOsError(error, m_errorName);
    WriteFully(m_fs, file, buffer.get(), count, m_errorName);
    at += count;
    if (m_ticker) m_ticker();
  }
  // Then the pages the rewrite may have changed, from the highest down: at every moment the file
  // is new bytes up to one page and old ones after it, as an interrupted rewrite leaves it.
  const std::uint64_t top = std::min({end, oldSize, size});
  for (std::uint64_t block = top / kCopyBlock * kCopyBlock;; block -= kCopyBlock) {
    if (block < top) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, top - block));
      ReadAt(m_fs, journal, headerLength + block, buffer.get(), count, m_errorName);
      for (std::size_t page = (count - 1) / kJournalPage * kJournalPage;; page -= kJournalPage) {
        if (const int error = m_fs.SetPosition(file, block + page)) {
          ThrowOsError(error, m_errorName);
        }
        WriteFully(m_fs, file, buffer.get() + page, std::min(kJournalPage, count - page),
                   m_errorName);
        if (page == 0) break;
      }
      if (m_ticker) m_ticker();
    }
    if (block == 0) break;
  }
  if (const int error = m_fs.Sync(file)) ThrowOsError(error, m_errorName);
}

RegisterBackups::Check RegisterBackups::AsLeft(FileSystem::Handle journal,
                                               std::uint64_t headerLength,
                                               const JournalHeader& header, FileSystem::Handle file,
                                               std::uint64_t& end) {
  FileSystem::Status journalStatus;
  FileSystem::Status fileStatus;
  if (m_fs.GetStatus(journal, journalStatus) != 0 || m_fs.GetStatus(file, fileStatus) != 0) {
    return Check::Malformed;
  }
  const std::uint64_t oldSize = header.OldSize;
  if (journalStatus.Size < headerLength || journalStatus.Size - headerLength < oldSize) {
    return Check::Malformed;  // cut short
  }
  // The digests of the pages written: a fragment of an entry is one the kill cut short.
  const std::uint64_t entries = (journalStatus.Size - headerLength - oldSize) / kLogEntry;
  std::vector<unsigned char> log(static_cast<std::size_t>(entries * kLogEntry));
  if (!log.empty()) {
    if (m_fs.SetPosition(journal, headerLength + oldSize) != 0 ||
        !ReadExactly(m_fs, journal, log.data(), log.size())) {
      return Check::Malformed;
    }
  }
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t length = GetNumber(log.data() + i * kLogEntry);
    if (length == 0 || length > kJournalPage || (length < kJournalPage && i + 1 != entries)) {
      return Check::Malformed;
    }
  }
  const auto lengthOf = [&](std::uint64_t i) { return GetNumber(log.data() + i * kLogEntry); };
  const auto digestOf = [&](std::uint64_t i) { return GetNumber(log.data() + i * kLogEntry + 8); };

  // The new pages from the start: the first that is not its new bytes is where the rewrite
  // stopped.
  const std::uint64_t size = fileStatus.Size;
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  std::uint64_t verified = 0;  // pages
  std::uint64_t newEnd = 0;    // bytes
  bool stopped = false;
  if (m_fs.SetPosition(file, 0) != 0) return Check::Changed;
  while (!stopped && verified < entries && newEnd < size) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, size - newEnd));
    if (!ReadExactly(m_fs, file, buffer.get(), count)) return Check::Changed;
    for (std::size_t at = 0; at < count && verified < entries; at += kJournalPage) {
      const std::uint64_t length = lengthOf(verified);
      if (at + length > count || PageDigest(buffer.get() + at, length) != digestOf(verified)) {
        stopped = true;
        break;
      }
      newEnd += length;
      ++verified;
    }
    if (m_ticker) m_ticker();
  }
  // The page being written when the rewrite stopped may hold part of its new bytes.
  end = newEnd + (verified < entries ? lengthOf(verified) : 0);
  // Until the rewrite is complete the file is never shorter than it was; beyond the old end it
  // holds only the bytes written.
  if ((size < oldSize && verified < entries) || (size > oldSize && size > end)) {
    return Check::Changed;
  }
  // After where it stopped, the old bytes.
  auto old = std::make_unique<unsigned char[]>(kCopyBlock);
  for (std::uint64_t at = end; at < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, size - at));
    if (m_fs.SetPosition(file, at) != 0 || !ReadExactly(m_fs, file, buffer.get(), count) ||
        m_fs.SetPosition(journal, headerLength + at) != 0 ||
        !ReadExactly(m_fs, journal, old.get(), count) ||
        !std::equal(buffer.get(), buffer.get() + count, old.get())) {
      return Check::Changed;
    }
    at += count;
    if (m_ticker) m_ticker();
  }
  return Check::Left;
}

void RegisterBackups::MarkRestored(FileSystem::Handle journal, JournalHeader header,
                                   const std::string& keptAs) {
  header.Stage = JournalHeader::State::Restored;
  header.KeptAs = keptAs;
  const std::string encoded = header.Encode();
  if (const int error = m_fs.SetPosition(journal, 0)) ThrowOsError(error, m_errorName);
  WriteFully(m_fs, journal, encoded.data(), encoded.size(), m_errorName);
  if (const int error = m_fs.Truncate(journal, encoded.size())) ThrowOsError(error, m_errorName);
  if (const int error = m_fs.Sync(journal)) ThrowOsError(error, m_errorName);
}

RegisterBackups::Found RegisterBackups::Consider(const std::filesystem::path& name, bool exactName,
                                                 const std::filesystem::path& target,
                                                 FileSystem::Handle handle,
                                                 const FileSystem::Status& status, bool starting,
                                                 Recovery& recovery) {
  FileSystem::Status entry;
  if (m_fs.GetEntryStatus(name, entry) != 0) return Found::None;
  DropTemporaryName(name, entry);
  // One journal may be reached under two names: where names are the same in any letter case,
  // the exact name of another spelling of the register's path is the name the journal has.
  if (entry.Regular && !entry.Link) {
    for (const auto& seen : m_considered) {
      if (SameFile(seen, entry)) return Found::Other;
    }
    m_considered.push_back(entry);
  }
  const bool own = OwnJournal(entry);
  // Whatever can be read of it tells whether it is a journal of this file at all.
  HandleGuard journal(m_fs, FileSystem::kNoHandle);
  std::optional<JournalHeader> header;
  std::uint64_t headerLength = 0;
  if (entry.Regular && !entry.Link) {
    FileSystem::Handle opened = FileSystem::kNoHandle;
    const auto mode = own ? FileSystem::OpenMode::ReadWrite : FileSystem::OpenMode::ReadOnly;
    if (m_fs.Open(name, mode, opened, 0) == 0) {
      journal.Reset(opened);
      FileSystem::Status openedStatus;
      if (m_fs.GetStatus(opened, openedStatus) == 0 && SameFile(openedStatus, entry)) {
        header = JournalHeader::Read(m_fs, opened, headerLength);
      }
    }
  }
  // Of the names in a private folder only this register's own is judged; the others are journals
  // of other registers, unless one is this file's by its bytes (below).
  if (!exactName && (!own || !header)) return Found::Other;
  // The identity a journal holds is the file's as the system that made it reported it: another
  // system (the Linux and the Windows build on one folder, two clients of one share) or another
  // drive letter under wine reports another. A journal that names another file is still this
  // one's when the file is exactly as its interrupted rewrite left it; then it is applied, and
  // takes this file's identity. One that matches neither is never passed over in silence at the
  // register's own journal name: the register stays read-only, naming it. (Another user's is
  // refused below whatever file it names.)
  bool byBytes = false;
  if (own && header && !header->Names(status)) {
    std::uint64_t end = 0;
    // A file shorter than the old bytes matches a journal of no new page (one killed before its
    // first) by any prefix of them, an empty file by none at all: no proof of being its file.
    const bool asLeft = header->Stage == JournalHeader::State::Rewriting &&
                        (exactName || SameFileName(header->RegisterPath, target)) &&
                        AsLeft(journal.Get(), headerLength, *header, handle, end) == Check::Left &&
                        (end > 0 || status.Size >= header->OldSize);
    if (!asLeft) {
      // A restored journal waits only for its notice, which the copy that restored it gives.
      if (!exactName || header->Stage == JournalHeader::State::Restored) return Found::Other;
      recovery.Refusal = WithPath(kJournalOfAnotherFileMessage, name);
      return Found::Refused;
    }
    byBytes = true;
  }
  if (!own) {
    // Another user's journal, or a name someone else may have made or may change: never
    // applied, and never passed over in silence.
    recovery.Refusal = entry.Regular && !entry.Link && entry.LinkCount == 1
                           ? std::string(kJournalOfAnotherUserMessage)
                           : WithPath(kJournalNotAppliedMessage, name);
    return Found::Refused;
  }
  if (!header) {
    recovery.Refusal = WithPath(kJournalNotAppliedMessage, name);
    return Found::Refused;
  }
  std::string keptAs = header->KeptAs;
  if (header->Stage == JournalHeader::State::Rewriting) {
    std::uint64_t end = 0;
    const Check check = AsLeft(journal.Get(), headerLength, *header, handle, end);
    if (check == Check::Malformed) {
      recovery.Refusal = WithPath(kJournalNotAppliedMessage, name);
      return Found::Refused;
    }
    FileSystem::Status now;
    if (const int error = m_fs.GetStatus(handle, now)) ThrowOsError(error, m_errorName);
    if (check == Check::Changed) {
      // Written after the interruption (through another name, or copied over it): kept before
      // anything is put back, and the user told where.
      try {
        keptAs = Utf8Of(KeepBackup(target, false).Path);
      } catch (const IoError&) {
        recovery.Refusal = WithPath(kJournalKeptMessage, name);
        return Found::Refused;
      }
      end = std::max(now.Size, header->OldSize);
    }
    PutBack(journal.Get(), headerLength, header->OldSize, handle, now.Size, end);
    if (byBytes) {
      header->Device = status.Device;
      header->FileNumber = status.FileNumber;
    }
    MarkRestored(journal.Get(), *header, keptAs);
    if (!starting) {
      // Another copy's change: its user is told when that copy starts again, so the journal
      // stays, marked restored, until then.
      if (!recovery.Notice.empty()) recovery.Notice += ' ';
      recovery.Notice += keptAs.empty()
                             ? std::string(kRewriteElsewhereUndoneMessage)
                             : WithPath(kRewriteElsewhereUndoneChangedKeptMessage, keptAs);
      return Found::Applied;
    }
  }
  // A copy that is running has heard of it already, or it was not its user's change.
  if (!starting) return Found::Applied;
  // Told now, and again at every start until the user has read it.
  if (!recovery.Notice.empty()) recovery.Notice += ' ';
  recovery.Notice += keptAs.empty() ? std::string(kRewriteUndoneMessage)
                                    : WithPath(kRewriteUndoneChangedKeptMessage, keptAs);
  m_restored.push_back(name);
  return Found::Applied;
}

void RegisterBackups::DropTemporaryName(const std::filesystem::path& name,
                                        FileSystem::Status& entry) {
  if (entry.LinkCount != 2 || !entry.Regular || entry.Link || entry.Owner != CurrentUserId()) {
    return;
  }
  const std::string journalName = Utf8Of(name.filename());
  const std::string base = journalName.substr(0, journalName.size() - JournalName("").size());
  const std::filesystem::path folder = FolderOf(name);
  std::vector<std::string> names;
  if (m_fs.ListFolder(folder, names) != 0) return;
  for (const auto& other : names) {
    if (!IsTemporaryName(other, base)) continue;
    FileSystem::Status status;
    if (m_fs.GetEntryStatus(folder / PathOfUtf8(other), status) == 0 && !status.Link &&
        SameFile(status, entry)) {
      m_fs.Remove(folder / PathOfUtf8(other));
      m_fs.SyncFolder(folder);
      if (m_fs.GetEntryStatus(name, entry) != 0) entry = FileSystem::Status{};
      return;
    }
  }
}

RegisterBackups::Recovery RegisterBackups::RollBack(const std::filesystem::path& target,
                                                    FileSystem::Handle handle,
                                                    const FileSystem::Status& status,
                                                    bool starting) {
  Recovery recovery;
  m_restored.clear();
  m_considered.clear();
  m_restoredFor = status;
  // What killed saves left goes at the start, however the path is spelled now (and before each
  // save): not at every change, so that a folder full of others' names slows no change.
  if (starting) RemoveLeftovers(target);
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(place, false)) continue;
    const std::string own = JournalName(place.Base);
    Consider(place.Folder / PathOfUtf8(own), true, target, handle, status, starting, recovery);
    // A private folder is this user's alone: a journal there made under another name of this
    // file (a folder since renamed, a second name) is found as well.
    std::vector<std::string> names;
    if (place.Private && !recovery.Refusal && m_fs.ListFolder(place.Folder, names) == 0) {
      for (const auto& name : names) {
        if (name == own || !name.ends_with(".journal")) continue;
        Consider(place.Folder / PathOfUtf8(name), false, target, handle, status, starting,
                 recovery);
      }
    }
    if (recovery.Refusal) break;
  }
  return recovery;
}

void RegisterBackups::NoticeShown() noexcept {
  for (const auto& name : std::exchange(m_restored, {})) {
    FileSystem::Status entry;
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (m_fs.GetEntryStatus(name, entry) != 0 || !OwnJournal(entry) ||
        m_fs.Open(name, FileSystem::OpenMode::ReadOnly, handle, 0) != 0) {
      continue;
    }
    HandleGuard guard(m_fs, handle);
    std::uint64_t length = 0;
    const auto header = JournalHeader::Read(m_fs, handle, length);
    // Only the restored journal of this file: one that took its name since stays.
    if (header && header->Stage == JournalHeader::State::Restored && m_restoredFor &&
        header->Names(*m_restoredFor)) {
      m_fs.Remove(name);
      m_fs.SyncFolder(FolderOf(name));
    }
  }
}

void RegisterBackups::RemoveLeftovers(const std::filesystem::path& target) {
  // A new version took its temporary name from the register's name as the saving copy spelled
  // it, which may not be as the path spells it now (another letter case on Windows): beside the
  // register, a temporary name after any name of the file counts.
  FileSystem::Status file;
  const bool fileKnown = m_fs.GetPathStatus(target, file) == 0 && file.Regular;
  const std::size_t suffix = TemporaryName("").size();
  for (const Place& place : PlacesFor(target)) {
    std::vector<std::string> names;
    if (!Usable(place, false) || m_fs.ListFolder(place.Folder, names) != 0) continue;
    for (const auto& name : names) {
      if (name.size() <= suffix) continue;
      const std::string base = name.substr(0, name.size() - suffix);
      if (!IsTemporaryName(name, base)) continue;
      if (base != place.Base) {
        FileSystem::Status named;
        // A backup's second name is no name a save writes through.
        if (place.Private || !fileKnown || IsBackupName(base, place.Base) ||
            m_fs.GetEntryStatus(place.Folder / PathOfUtf8(base), named) != 0 || named.Link ||
            !SameFile(named, file)) {
          continue;
        }
      }
      // Only this copy writes the register while it holds the lock, so a temporary file of it
      // is a leftover of a save that was killed: if it is a plain file of this user's, and no
      // copy holds its lock (a save puts its new version in place locked, and where an open file
      // cannot be replaced lets the register's own lock go for that moment).
      const std::filesystem::path path = place.Folder / PathOfUtf8(name);
      FileSystem::Status entry;
      if (m_fs.GetEntryStatus(path, entry) != 0 || !entry.Regular || entry.Link ||
          entry.Owner != CurrentUserId() || LockedElsewhere(path, entry)) {
        continue;
      }
      m_fs.Remove(path);
    }
  }
}

bool RegisterBackups::LockedElsewhere(const std::filesystem::path& path,
                                      const FileSystem::Status& entry) {
  FileSystem::Handle handle = FileSystem::kNoHandle;
  if (m_fs.Open(path, FileSystem::OpenMode::ReadWrite, handle, 0) != 0) return false;
  HandleGuard guard(m_fs, handle);
  FileSystem::Status opened;
  if (m_fs.GetStatus(handle, opened) != 0 || !SameFile(opened, entry)) return true;
  const int error = m_fs.LockExclusive(handle);
  if (error == 0) m_fs.Unlock(handle);
  return error == LockHeldElsewhereOsError();
}
