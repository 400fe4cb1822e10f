#include "registry/RecordShift.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/Journal.h"

namespace {

int ReadAt(FileSystem& fs, FileSystem::Handle handle, std::uint64_t offset, unsigned char* buffer,
           std::size_t size) {
  if (const int error = fs.SetPosition(handle, offset)) return error;
  std::size_t filled = 0;
  if (const int error = ReadUpTo(fs, handle, buffer, size, filled)) return error;
  return filled == size ? 0 : kShiftCameShort;
}

int WriteAt(FileSystem& fs, FileSystem::Handle handle, std::uint64_t offset,
            const unsigned char* data, std::size_t size) {
  if (const int error = fs.SetPosition(handle, offset)) return error;
  return WriteAll(fs, handle, data, size);
}

// The end of the block that starts at `at`: the next multiple of kCopyBlock, or `end`.
std::uint64_t BlockEnd(std::uint64_t at, std::uint64_t end) {
  return std::min(end, (at / kCopyBlock + 1) * kCopyBlock);
}

bool Zeros(const unsigned char* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Throws the IoError of what a move of bytes answered, if anything failed.
void ThrowShiftError(int error, const std::string& errorName) {
  if (error == kShiftCameShort) throw IoError(kIoReadBeyondEnd, errorName);
  if (error != 0) ThrowOsError(error, errorName);
}

}  // namespace

int ShiftDown(FileSystem& fs, FileSystem::Handle file, const RecordShift& shift,
              const std::function<void()>& tick) {
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  // Upwards: each block is read before any write reaches it (the bytes move down).
  for (std::uint64_t at = shift.From; at < shift.NewSize();) {
    const std::uint64_t end = BlockEnd(at, shift.NewSize());
    const auto count = static_cast<std::size_t>(end - at);
    if (const int error = ReadAt(fs, file, at + shift.By, buffer.get(), count)) return error;
    if (const int error = WriteAt(fs, file, at, buffer.get(), count)) return error;
    at = end;
    if (tick) tick();
  }
  return fs.Truncate(file, shift.NewSize());
}

int ShiftAsLeft(FileSystem& fs, FileSystem::Handle old, std::uint64_t oldAt,
                const RecordShift& shift, FileSystem::Handle file, bool& left,
                const std::function<void()>& tick) {
  left = false;
  FileSystem::Status status;
  if (const int error = fs.GetStatus(file, status)) return error;
  const std::uint64_t size = status.Size;
  if (size < shift.NewSize() || size > shift.OldSize) return 0;
  // A block of the file, and the old bytes from its start to `By` beyond its end.
  auto now = std::make_unique<unsigned char[]>(kCopyBlock);
  auto before = std::make_unique<unsigned char[]>(kCopyBlock + shift.By);
  const std::uint64_t newSize = shift.NewSize();
  for (std::uint64_t at = shift.From; at < size;) {
    const std::uint64_t end = BlockEnd(at, size);
    const auto count = static_cast<std::size_t>(end - at);
    const auto known = static_cast<std::size_t>(std::min(end + shift.By, shift.OldSize) - at);
    if (const int error = ReadAt(fs, file, at, now.get(), count)) return error;
    if (const int error = ReadAt(fs, old, oldAt + (at - shift.From), before.get(), known)) {
      return error;
    }
    // Sector by sector (the first and the last cut to the bytes looked at): below the new end
    // wholly old or wholly moved, beyond it wholly old or zeros.
    for (std::uint64_t sector = at; sector < end;) {
      const std::uint64_t next = std::min(end, (sector / kSector + 1) * kSector);
      const std::uint64_t split = std::clamp(newSize, sector, next);
      const unsigned char* mine = now.get() + (sector - at);
      const unsigned char* oldHere = before.get() + (sector - at);
      const auto low = static_cast<std::size_t>(split - sector);
      const auto high = static_cast<std::size_t>(next - split);
      const bool lowOld = std::memcmp(mine, oldHere, low) == 0;
      const bool lowMoved = std::memcmp(mine, oldHere + shift.By, low) == 0;
      const bool highOld = std::memcmp(mine + low, oldHere + low, high) == 0;
      if (!(lowOld || lowMoved) || !(highOld || Zeros(mine + low, high))) return 0;
      sector = next;
    }
    at = end;
    if (tick) tick();
  }
  left = true;
  return 0;
}

int PutBackShifted(FileSystem& fs, FileSystem::Handle old, std::uint64_t oldAt,
                   const RecordShift& shift, FileSystem::Handle file,
                   const std::function<void()>& tick) {
  FileSystem::Status status;
  if (const int error = fs.GetStatus(file, status)) return error;
  if (status.Size > shift.OldSize) {
    if (const int error = fs.Truncate(file, shift.OldSize)) return error;
  }
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  // From the highest block down: the file is old bytes from some block on, and as the move left
  // it below.
  for (std::uint64_t end = shift.OldSize; end > shift.From;) {
    const std::uint64_t at = std::max(shift.From, (end - 1) / kCopyBlock * kCopyBlock);
    const auto count = static_cast<std::size_t>(end - at);
    if (const int error = ReadAt(fs, old, oldAt + (at - shift.From), buffer.get(), count)) {
      return error;
    }
    if (const int error = WriteAt(fs, file, at, buffer.get(), count)) return error;
    end = at;
    if (tick) tick();
  }
  return fs.Sync(file);
}

// The journal's side of a deletion.

void Journal::Shift(Rewrite& rewrite, FileSystem::Handle file) {
  int error = ShiftDown(m_fs, file, rewrite.Moved, m_ticker);
  if (error == 0) error = m_fs.Sync(file);
  ThrowShiftError(error, m_errorName);
}

void Journal::PutBack(FileSystem::Handle journal, std::uint64_t headerLength,
                      const JournalHeader& header, FileSystem::Handle file, std::uint64_t size,
                      std::uint64_t end) {
  if (header.ShiftBy == 0) {
    PutBack(journal, headerLength, header.OldSize, file, size, end);
    return;
  }
  ThrowShiftError(PutBackShifted(m_fs, journal, headerLength, header.Shift(), file, m_ticker),
                  m_errorName);
}

Journal::Checked Journal::AsLeftShifted(FileSystem::Handle journal, std::uint64_t headerLength,
                                        const JournalHeader& header, FileSystem::Handle file) {
  // Whole: its old bytes, and nothing after them.
  FileSystem::Status journalStatus;
  if (m_fs.GetStatus(journal, journalStatus) != 0 ||
      journalStatus.Size != headerLength + header.OldBytes()) {
    return {};
  }
  bool left = false;
  if (::ShiftAsLeft(m_fs, journal, headerLength, header.Shift(), file, left, m_ticker) != 0 ||
      !left) {
    return {Check::Changed, header.OldSize};
  }
  return {Check::Left, header.OldSize};
}
