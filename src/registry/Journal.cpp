#include "registry/Journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "registry/IoError.h"
#include "registry/NewVersion.h"
#include "registry/SiblingNames.h"

namespace {

constexpr char kJournalMark[] = "REESTRON-JOURNAL";  // 16 bytes, no terminator written
constexpr std::size_t kJournalMarkSize = sizeof kJournalMark - 1;
constexpr std::uint64_t kJournalVersion = 2;
constexpr std::uint64_t kShiftJournalVersion = 3;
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

// Writes at a position; throws.
void WriteAt(FileSystem& fs, FileSystem::Handle handle, std::uint64_t offset, const void* data,
             std::size_t size, const std::string& errorName) {
  if (const int error = fs.SetPosition(handle, offset)) ThrowOsError(error, errorName);
  WriteFully(fs, handle, data, size, errorName);
}

}  // namespace

std::string JournalHeader::Encode() const {
  std::string out(kJournalMark, kJournalMarkSize);
  PutNumber(out, ShiftBy != 0 ? kShiftJournalVersion : kJournalVersion);
  PutNumber(out, static_cast<std::uint64_t>(Stage));
  PutNumber(out, RegisterPath.size());
  out += RegisterPath;
  PutNumber(out, Device);
  PutNumber(out, FileNumber);
  PutNumber(out, OldSize);
  if (ShiftBy != 0) {
    PutNumber(out, ShiftFrom);
    PutNumber(out, ShiftBy);
  }
  PutNumber(out, KeptAs.size());
  out += KeptAs;
  return out;
}

std::optional<JournalHeader> JournalHeader::Read(FileSystem& fs, FileSystem::Handle handle,
                                                 std::uint64_t& length) {
  std::array<unsigned char, kJournalMarkSize + 24> start{};
  if (fs.SetPosition(handle, 0) != 0 || !ReadExactly(fs, handle, start.data(), start.size()) ||
      !std::equal(kJournalMark, kJournalMark + kJournalMarkSize, start.begin())) {
    return std::nullopt;
  }
  const std::uint64_t version = GetNumber(start.data() + kJournalMarkSize);
  if (version != kJournalVersion && version != kShiftJournalVersion) return std::nullopt;
  const bool shift = version == kShiftJournalVersion;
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
  std::array<unsigned char, 48> identity{};
  const std::size_t numbers = shift ? 48 : 32;
  if (!ReadExactly(fs, handle, header.RegisterPath.data(), header.RegisterPath.size()) ||
      !ReadExactly(fs, handle, identity.data(), numbers)) {
    return std::nullopt;
  }
  header.Device = GetNumber(identity.data());
  header.FileNumber = GetNumber(identity.data() + 8);
  header.OldSize = GetNumber(identity.data() + 16);
  if (shift) {
    header.ShiftFrom = GetNumber(identity.data() + 24);
    header.ShiftBy = GetNumber(identity.data() + 32);
    if (header.ShiftBy == 0 || header.ShiftFrom >= header.OldSize ||
        header.ShiftBy > header.OldSize - header.ShiftFrom) {
      return std::nullopt;
    }
  }
  const std::uint64_t keptLength = GetNumber(identity.data() + numbers - 8);
  // Only a restored journal tells where a changed file was kept.
  if (keptLength > kLongestJournalText || (keptLength != 0 && header.Stage != State::Restored)) {
    return std::nullopt;
  }
  header.KeptAs.resize(static_cast<std::size_t>(keptLength));
  if (!ReadExactly(fs, handle, header.KeptAs.data(), header.KeptAs.size())) return std::nullopt;
  length = start.size() + pathLength + numbers + keptLength;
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

Journal::Journal(FileSystem& fs, std::string errorName)
    : m_fs(fs), m_errorName(std::move(errorName)) {}

std::unique_ptr<Journal::Rewrite> Journal::Begin(const std::filesystem::path& target,
                                                 const FileSystem::Status& status,
                                                 std::uint64_t shiftFrom, std::uint64_t shiftBy) {
  JournalHeader header;
  header.Device = status.Device;
  header.FileNumber = status.FileNumber;
  header.OldSize = status.Size;
  header.ShiftFrom = shiftFrom;
  header.ShiftBy = shiftBy;
  FileSystem::Handle in = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(target, FileSystem::OpenMode::ReadOnly, in, 0)) {
    ThrowOsError(error, m_errorName);
  }
  HandleGuard inGuard(m_fs, in);
  header.RegisterPath = AbsoluteName(target);
  const std::string encoded = header.Encode();
  std::unique_ptr<Rewrite> rewrite;
  const auto attempt = [&](const Place& place) -> PlaceAnswer {
    NewVersion made(m_fs);
    int error = made.Create(place.Folder, place.Base);
    if (error == 0) {
      const FileSystem::Status madeStatus = Fill(made.Handle(), in, encoded, header);
      const std::filesystem::path name = place.Folder / PathOfUtf8(JournalName(place.Base));
      // A journal still there, of an interrupted rewrite that is not this user's to apply or
      // of another file, is never replaced: the next place takes this one.
      error = made.KeepAs(name);
      if (error == 0) {
        rewrite = Open(name, madeStatus, encoded.size(), header);
        return {true, 0};
      }
    }
    if (error == AlreadyExistsOsError()) return {};
    return {false, error};
  };
  TryPlaces(m_fs, target, attempt, m_errorName);
  return rewrite;
}

FileSystem::Status Journal::Fill(FileSystem::Handle made, FileSystem::Handle in,
                                 const std::string& encoded, const JournalHeader& header) {
  if (const int error = m_fs.SetPosition(in, header.ShiftFrom)) ThrowOsError(error, m_errorName);
  WriteFully(m_fs, made, encoded.data(), encoded.size(), m_errorName);
  std::uint64_t copied = 0;
  ReadToEnd(
      m_fs, in,
      [&](const unsigned char* data, std::size_t size) {
        WriteFully(m_fs, made, data, size, m_errorName);
        copied += size;
      },
      m_ticker, m_errorName);
  // The file changed while it was copied: no journal could put it back.
  if (copied != header.OldBytes()) throw IoError(kIoReadBeyondEnd, m_errorName);
  if (const int error = m_fs.Sync(made)) ThrowOsError(error, m_errorName);
  // It stays this user's alone: only a journal of this user's own is ever applied.
  FileSystem::Status status;
  if (const int error = m_fs.GetStatus(made, status)) ThrowOsError(error, m_errorName);
  return status;
}

std::unique_ptr<Journal::Rewrite> Journal::Open(const std::filesystem::path& name,
                                                const FileSystem::Status& made,
                                                std::uint64_t headerLength,
                                                const JournalHeader& header) {
  auto rewrite = std::make_unique<Rewrite>(m_fs);
  rewrite->Name = name;
  rewrite->HeaderLength = headerLength;
  rewrite->OldSize = header.OldSize;
  rewrite->Moved = header.Shift();
  // A deletion writes nothing through the journal: its new bytes need no buffer.
  if (header.ShiftBy == 0) rewrite->Buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  FileSystem::Handle log = FileSystem::kNoHandle;
  if (const int error = m_fs.Open(name, FileSystem::OpenMode::ReadWrite, log, 0)) {
    End(*rewrite);
    ThrowOsError(error, m_errorName);
  }
  rewrite->Log.Reset(log);
  FileSystem::Status opened;
  if (m_fs.GetStatus(log, opened) != 0 || !SameFile(opened, made) ||
      m_fs.SetPosition(log, headerLength + header.OldBytes()) != 0) {
    // Another file took the name meanwhile: it is not this rewrite's.
    rewrite->Log.Reset(FileSystem::kNoHandle);
    throw IoError(kIoAccessDenied, m_errorName);
  }
  return rewrite;
}

void Journal::WriteThrough(Rewrite& rewrite, FileSystem::Handle file, const void* data,
                           std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t taken = std::min(size, kCopyBlock - rewrite.Buffered);
    std::memcpy(rewrite.Buffer.get() + rewrite.Buffered, bytes, taken);
    rewrite.Buffered += taken;
    bytes += taken;
    size -= taken;
    if (rewrite.Buffered == kCopyBlock) FinishWrites(rewrite, file);
  }
}

void Journal::FinishWrites(Rewrite& rewrite, FileSystem::Handle file) {
  if (rewrite.Buffered == 0) return;
  // The buffer starts at a page of the register: whole blocks are written, each a whole number
  // of pages, and only the last may end within one.
  std::string entries;
  for (std::size_t at = 0; at < rewrite.Buffered; at += kJournalPage) {
    const std::size_t length = std::min(kJournalPage, rewrite.Buffered - at);
    PutNumber(entries, length);
    PutNumber(entries, PageDigest(rewrite.Buffer.get() + at, length));
  }
  // The digests go first: a register page that is new is always one the journal knows.
  WriteFully(m_fs, rewrite.Log.Get(), entries.data(), entries.size(), m_errorName);
  rewrite.Logged += rewrite.Buffered;
  WriteFully(m_fs, file, rewrite.Buffer.get(), rewrite.Buffered, m_errorName);
  rewrite.Buffered = 0;
  Tick();
}

void Journal::End(Rewrite& rewrite) noexcept {
  rewrite.Log.Reset(FileSystem::kNoHandle);
  m_fs.Remove(rewrite.Name);
  m_fs.SyncFolder(FolderOf(rewrite.Name));
}

bool Journal::Restore(Rewrite& rewrite, FileSystem::Handle file) noexcept {
  try {
    FileSystem::Status status;
    if (m_fs.GetStatus(file, status) != 0) return false;
    if (rewrite.Moved.By != 0) {
      return PutBackShifted(m_fs, rewrite.Log.Get(), rewrite.HeaderLength, rewrite.Moved, file,
                            m_ticker) == 0;
    }
    PutBack(rewrite.Log.Get(), rewrite.HeaderLength, rewrite.OldSize, file, status.Size,
            rewrite.Logged);
    return true;
  } catch (...) {
    return false;
  }
}

void Journal::PutBack(FileSystem::Handle journal, std::uint64_t headerLength, std::uint64_t oldSize,
                      FileSystem::Handle file, std::uint64_t size, std::uint64_t end) {
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  if (size > oldSize) {
    if (const int error = m_fs.Truncate(file, oldSize)) ThrowOsError(error, m_errorName);
  }
  // A file cut shorter than the old one grows back from its end up.
  for (std::uint64_t at = size; at < oldSize;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, oldSize - at));
    ReadAt(m_fs, journal, headerLength + at, buffer.get(), count, m_errorName);
    WriteAt(m_fs, file, at, buffer.get(), count, m_errorName);
    at += count;
    Tick();
  }
  // Then the pages the rewrite may have changed, from the highest down: at every moment the file
  // is new bytes up to one page and old ones after it, as an interrupted rewrite leaves it.
  const std::uint64_t top = std::min({end, oldSize, size});
  for (std::uint64_t block = top / kCopyBlock * kCopyBlock;; block -= kCopyBlock) {
    if (block < top) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, top - block));
      ReadAt(m_fs, journal, headerLength + block, buffer.get(), count, m_errorName);
      for (std::size_t page = (count - 1) / kJournalPage * kJournalPage;; page -= kJournalPage) {
        WriteAt(m_fs, file, block + page, buffer.get() + page, std::min(kJournalPage, count - page),
                m_errorName);
        if (page == 0) break;
      }
      Tick();
    }
    if (block == 0) break;
  }
  if (const int error = m_fs.Sync(file)) ThrowOsError(error, m_errorName);
}

struct Journal::Log {
  std::vector<unsigned char> Bytes;
  std::uint64_t Entries = 0;
  std::uint64_t LengthOf(std::uint64_t i) const { return GetNumber(Bytes.data() + i * kLogEntry); }
  std::uint64_t DigestOf(std::uint64_t i) const {
    return GetNumber(Bytes.data() + i * kLogEntry + 8);
  }
};

std::optional<Journal::Log> Journal::ReadLog(FileSystem::Handle journal, std::uint64_t journalSize,
                                             std::uint64_t headerLength, std::uint64_t oldSize) {
  if (journalSize < headerLength || journalSize - headerLength < oldSize) {
    return std::nullopt;  // cut short
  }
  // The digests of the pages written: a fragment of an entry is one the kill cut short.
  Log log;
  log.Entries = (journalSize - headerLength - oldSize) / kLogEntry;
  log.Bytes.resize(static_cast<std::size_t>(log.Entries * kLogEntry));
  if (!log.Bytes.empty()) {
    if (m_fs.SetPosition(journal, headerLength + oldSize) != 0 ||
        !ReadExactly(m_fs, journal, log.Bytes.data(), log.Bytes.size())) {
      return std::nullopt;
    }
  }
  for (std::uint64_t i = 0; i < log.Entries; ++i) {
    const std::uint64_t length = log.LengthOf(i);
    if (length == 0 || length > kJournalPage || (length < kJournalPage && i + 1 != log.Entries)) {
      return std::nullopt;
    }
  }
  return log;
}

Journal::Checked Journal::AsLeft(FileSystem::Handle journal, std::uint64_t headerLength,
                                 const JournalHeader& header, FileSystem::Handle file) {
  if (header.ShiftBy != 0) return AsLeftShifted(journal, headerLength, header, file);
  FileSystem::Status journalStatus;
  FileSystem::Status fileStatus;
  if (m_fs.GetStatus(journal, journalStatus) != 0 || m_fs.GetStatus(file, fileStatus) != 0) {
    return {};
  }
  const std::uint64_t oldSize = header.OldSize;
  const std::optional<Log> log = ReadLog(journal, journalStatus.Size, headerLength, oldSize);
  if (!log) return {};
  // The new pages from the start: the first that is not its new bytes is where the rewrite
  // stopped.
  const std::uint64_t size = fileStatus.Size;
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  std::uint64_t verified = 0;  // pages
  std::uint64_t newEnd = 0;    // bytes
  bool stopped = false;
  if (m_fs.SetPosition(file, 0) != 0) return {Check::Changed, 0};
  while (!stopped && verified < log->Entries && newEnd < size) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, size - newEnd));
    if (!ReadExactly(m_fs, file, buffer.get(), count)) return {Check::Changed, 0};
    for (std::size_t at = 0; at < count && verified < log->Entries; at += kJournalPage) {
      const std::uint64_t length = log->LengthOf(verified);
      if (at + length > count || PageDigest(buffer.get() + at, length) != log->DigestOf(verified)) {
        stopped = true;
        break;
      }
      newEnd += length;
      ++verified;
    }
    Tick();
  }
  // The page being written when the rewrite stopped may hold part of its new bytes.
  const std::uint64_t end = newEnd + (verified < log->Entries ? log->LengthOf(verified) : 0);
  // Until the rewrite is complete the file is never shorter than it was; beyond the old end it
  // holds only the bytes written. After where it stopped, the old bytes.
  if ((size < oldSize && verified < log->Entries) || (size > oldSize && size > end) ||
      !OldBytesFrom(journal, headerLength, file, end, size)) {
    return {Check::Changed, end};
  }
  return {Check::Left, end};
}

bool Journal::OldBytesFrom(FileSystem::Handle journal, std::uint64_t headerLength,
                           FileSystem::Handle file, std::uint64_t from, std::uint64_t size) {
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  auto old = std::make_unique<unsigned char[]>(kCopyBlock);
  for (std::uint64_t at = from; at < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, size - at));
    if (m_fs.SetPosition(file, at) != 0 || !ReadExactly(m_fs, file, buffer.get(), count) ||
        m_fs.SetPosition(journal, headerLength + at) != 0 ||
        !ReadExactly(m_fs, journal, old.get(), count) ||
        !std::equal(buffer.get(), buffer.get() + count, old.get())) {
      return false;
    }
    at += count;
    Tick();
  }
  return true;
}

void Journal::MarkRestored(FileSystem::Handle journal, JournalHeader header,
                           const std::string& keptAs) {
  header.Stage = JournalHeader::State::Restored;
  header.KeptAs = keptAs;
  const std::string encoded = header.Encode();
  WriteAt(m_fs, journal, 0, encoded.data(), encoded.size(), m_errorName);
  if (const int error = m_fs.Truncate(journal, encoded.size())) ThrowOsError(error, m_errorName);
  if (const int error = m_fs.Sync(journal)) ThrowOsError(error, m_errorName);
}
