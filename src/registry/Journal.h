#pragma once
// The journal of a rewrite of the register in place: its bytes, its writing while the rewrite
// goes on, and the two things done with one found later (is the file as its rewrite left it,
// and putting the old bytes back). Who may apply a journal, and when, is the recovery's.
//
// A journal is one file, every number in it 8 bytes, little-endian:
//
//   offset     size  field
//   0          16    mark, "REESTRON-JOURNAL" (no terminator)
//   16         8     version, 2
//   24         8     stage: 1 the rewrite is under way or was interrupted, 2 the old bytes are
//                    back and the user has not been told yet
//   32         8     P, the length of the register's path (1 to 65536)
//   40         P     the register's full path when the rewrite began, UTF-8
//   40+P       8     the register's device, as its system reported it
//   48+P       8     the register's file number, likewise
//   56+P       8     N, the register's size when the rewrite began
//   64+P       8     K, the length of where a file changed since was kept (0 to 65536; 0 unless
//                    the stage is 2)
//   72+P       K     where a file changed since was kept, UTF-8
//   H = 72+P+K       the header ends here
//   H          N     the register's old bytes
//   H+N        16    each page of new bytes, in the order written: the page's length (1 to
//              each  4096, less only for the last) and its digest (PageDigest)
//
// Version 3 journals a deletion: bytes removed from the middle of the register, the bytes after
// them moved down over them (RecordShift). Its header has two more numbers after N:
//   64+P       8     S, where the removed bytes start (below N)
//   72+P       8     D, how many bytes were removed (1 to N - S)
//   80+P       8     K, as above
//   88+P       K     as above
//   H = 88+P+K       the header ends here
//   H          N-S   the register's old bytes from S on, and nothing after them: the new bytes
//                    are a function of the old, so the file itself shows how far the move came.
//
// A journal marked restored is its header alone: the old bytes and the entries are cut off.
//
// The register is journalled in pages of kJournalPage bytes counted from its start; the entry
// of a page is written before the page goes into the register, so a page that is new is always
// one the journal knows, and the next open can tell the file as the interrupted rewrite left it
// (new pages up to one point, the old bytes after it) from a file changed since. A trailing
// fragment of an entry is one a kill cut short. The journal takes its name only once it holds
// all of the old bytes and they are on disk, and never replaces a file of that name. After a
// restore it stays, marked restored, until the user has been told.
//
// Writing, checking aside, throws the IoError of what failed. Restore answers whether the file is
// as it was and End answers nothing, as both run while another error is on its way (or when
// nothing is left to report); AsLeft answers what it found.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "registry/FileHandles.h"
#include "registry/FileSystem.h"
#include "registry/RecordShift.h"

// What a journal starts with. One codec reads and writes it, strictly: a header that is not
// exactly one of these is no journal.
struct JournalHeader {
  enum class State : std::uint64_t {
    Rewriting = 1,  // the rewrite is under way, or was interrupted
    Restored = 2,   // the old bytes are back; the user has not been told yet
  };
  State Stage = State::Rewriting;
  std::string RegisterPath;  // the register's full path when the rewrite began
  std::uint64_t Device = 0;
  std::uint64_t FileNumber = 0;
  std::uint64_t OldSize = 0;  // the register's size when the rewrite began
  // A deletion (version 3): where the removed bytes start and how many there are; ShiftBy is 0
  // for a rewrite of the whole file.
  std::uint64_t ShiftFrom = 0;
  std::uint64_t ShiftBy = 0;
  std::string KeptAs;  // Restored: where the file changed since was kept, or empty

  // The register's old bytes the journal holds, after its header.
  std::uint64_t OldBytes() const noexcept { return OldSize - ShiftFrom; }
  RecordShift Shift() const noexcept { return {ShiftFrom, ShiftBy, OldSize}; }

  std::string Encode() const;
  // Reads a header from the start of the open file; nothing when it holds none. `length` is the
  // header's length in bytes.
  static std::optional<JournalHeader> Read(FileSystem& fs, FileSystem::Handle handle,
                                           std::uint64_t& length);
  bool Names(const FileSystem::Status& file) const;
};

// A digest of a page of new bytes, as a journal records it.
std::uint64_t PageDigest(const unsigned char* data, std::size_t size) noexcept;
// The register is journalled in pages of this many bytes, counted from its start.
inline constexpr std::size_t kJournalPage = 4096;

class Journal final {
 public:
  // errorName fills the text of the errors raised.
  Journal(FileSystem& fs, std::string errorName);

  // Called after each block of a copy, a check or a restore, so that a window can show that
  // work goes on.
  void SetWorkTicker(std::function<void()> ticker) { m_ticker = std::move(ticker); }

  // One rewrite in place while it goes on: the new bytes go into the register through it, each
  // page's digest first.
  class Rewrite;

  // Writes the journal of a rewrite in place of `target`, whose file `status` describes, in the
  // first place that takes it (see TryPlaces). Throws when none does; nothing is left behind
  // then. A deletion of `shiftBy` bytes at `shiftFrom` journals only the old bytes from there on.
  std::unique_ptr<Rewrite> Begin(const std::filesystem::path& target,
                                 const FileSystem::Status& status, std::uint64_t shiftFrom = 0,
                                 std::uint64_t shiftBy = 0);
  // Makes the deletion Begin journalled: moves the bytes after the removed ones down, cuts the
  // register and forces it to disk. Throws the IoError of what failed.
  void Shift(Rewrite& rewrite, FileSystem::Handle file);
  // Writes new bytes into the register at the position reached, the digests of their pages into
  // the journal first. Throws the IoError of either.
  void WriteThrough(Rewrite& rewrite, FileSystem::Handle file, const void* data, std::size_t size);
  // Writes what WriteThrough still holds; throws.
  void FinishWrites(Rewrite& rewrite, FileSystem::Handle file);
  // The rewrite is complete: the journal goes.
  void End(Rewrite& rewrite) noexcept;
  // A rewrite that failed: puts back the old bytes into the register (open for writing through
  // `file`); answers whether it is as it was. The journal stays when not.
  bool Restore(Rewrite& rewrite, FileSystem::Handle file) noexcept;

  // A journal found later, open through `journal`, whose header (`headerLength` bytes) is
  // `header`: whether the file is exactly as its interrupted rewrite left it (`End` is then
  // where the bytes it may have changed end), changed since, or the journal no whole journal.
  enum class Check { Left, Changed, Malformed };
  struct Checked {
    Check Result = Check::Malformed;
    std::uint64_t End = 0;
  };
  Checked AsLeft(FileSystem::Handle journal, std::uint64_t headerLength,
                 const JournalHeader& header, FileSystem::Handle file);
  // Puts the old bytes back into the file, of `size` bytes now, where a rewrite may have
  // changed them (below `end`), so that each step leaves a file as a rewrite could have: the
  // part beyond the old end goes first, then pages from the highest down. Throws.
  void PutBack(FileSystem::Handle journal, std::uint64_t headerLength, std::uint64_t oldSize,
               FileSystem::Handle file, std::uint64_t size, std::uint64_t end);
  // The same for the journal of either kind whose header is given (a deletion's puts back all
  // of its old bytes, from the highest block down).
  void PutBack(FileSystem::Handle journal, std::uint64_t headerLength, const JournalHeader& header,
               FileSystem::Handle file, std::uint64_t size, std::uint64_t end);
  // Marks the journal restored, with where a changed file was kept; throws.
  void MarkRestored(FileSystem::Handle journal, JournalHeader header, const std::string& keptAs);

 private:
  // Fills a journal being made with the header and the old bytes read through `in`, and forces
  // it to disk; answers its status. Throws.
  FileSystem::Status Fill(FileSystem::Handle made, FileSystem::Handle in,
                          const std::string& encoded, const JournalHeader& header);
  // Opens the journal that took its name for the digests; throws when it is gone or another file
  // took the name.
  std::unique_ptr<Rewrite> Open(const std::filesystem::path& name, const FileSystem::Status& made,
                                std::uint64_t headerLength, const JournalHeader& header);
  // AsLeft for a deletion's journal.
  Checked AsLeftShifted(FileSystem::Handle journal, std::uint64_t headerLength,
                        const JournalHeader& header, FileSystem::Handle file);
  // The entries of the pages written in the journal of `journalSize` bytes, checked to be
  // whole; nothing when they are not.
  struct Log;
  std::optional<Log> ReadLog(FileSystem::Handle journal, std::uint64_t journalSize,
                             std::uint64_t headerLength, std::uint64_t oldSize);
  // Whether the file holds the old bytes from `from` to its end (`size`).
  bool OldBytesFrom(FileSystem::Handle journal, std::uint64_t headerLength, FileSystem::Handle file,
                    std::uint64_t from, std::uint64_t size);
  void Tick() const {
    if (m_ticker) m_ticker();
  }

  FileSystem& m_fs;
  std::string m_errorName;
  std::function<void()> m_ticker;
};

class Journal::Rewrite final {
 public:
  explicit Rewrite(FileSystem& fs) : Log(fs, FileSystem::kNoHandle) {}
  const std::filesystem::path& Path() const noexcept { return Name; }

 private:
  friend class Journal;
  std::filesystem::path Name;
  HandleGuard Log;  // the journal, open for its digests and for reading back
  std::uint64_t HeaderLength = 0;
  std::uint64_t OldSize = 0;
  RecordShift Moved;         // a deletion's move (Moved.By 0 for a rewrite)
  std::uint64_t Logged = 0;  // new bytes whose digests the journal holds
  std::unique_ptr<unsigned char[]> Buffer;
  std::size_t Buffered = 0;
};
