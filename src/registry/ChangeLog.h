#pragma once
// The register's change log: a small file beside the data file (`in.clt.changes`) in which every
// change this program makes is counted and described, so that another copy can tell exactly what
// happened to the file since it last read it, instead of guessing it from the bytes.
//
// The data file has no room for a change counter, so the counter lives here. Each entry says what
// one change did (records appended, the record at an index removed, or the file written anew) and
// the data file's state (which file, its size and time of change) before and after it. A copy
// that knows the file in some state takes the entries that lead, link by link, from that state to
// the file's state now; when they do (and the records they remove are the ones this copy holds
// there), it takes in just what changed. Anything else (no log, a log not to be trusted, a gap in
// the chain because a program that knows nothing of the log changed the file, or a copy was
// killed between its change and its entry) is read anew whole: the log only ever saves work.
//
// The log is written under the register's lock only, one slot after the change it describes. It is
// trusted only when no one could have put it there who could not write the register: a plain
// file, no link, of a user who may write the register (its owner, or a member of its group when
// the group may write it), and open to no one the register is not (no wider mode, and group
// rights only for the register's group). So in a folder a group shares, the copy of whichever
// member changes the register first makes the log, keeping it its own with the register's group
// and mode, and every member's copy extends it and follows by it.
//
// Errors: none are raised. A log that cannot be read is no log (the file is read whole), and one
// that cannot be written is skipped (others read the file whole).
//
// Layout, every number little-endian:
//   header, 16 bytes: "RGCHANGE" (8 bytes); slots in the log (4: 1024); unused (4)
//   the slots, 104 bytes each; the entry counted c is in slot c % 1024, so the log keeps the
//     last 1024 changes and each change writes one slot:
//     counter (8, never 0); kind (4: 1 appended, 2 removed, 3 written anew); unused (4);
//     argument (8: records appended, or the index removed); digest (8: of the removed record,
//     RecordDigest; of the records appended, AppendedDigest);
//     the state before and after, each as device (8), file number (8), size (8) and time of
//     change in nanoseconds (8); then FNV-1a 64 of those 96 bytes (8), so that a slot half
//     written is no entry

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/FileSystem.h"

// Told once a run when the register's change log is not to be trusted, so that every change of
// another copy costs a whole read of the register: a log of a user who may not write the
// register; %1 is the log's path, %2 the user's name.
inline constexpr char kChangeLogOfStrangerMessage[] =
    "Журнал изменений реестра %1 создан пользователем %2, которому запись в реестр не "
    "разрешена, поэтому программа ему не доверяет и читает реестр целиком после каждого "
    "изменения в другой копии.";
// ... anything else at the log's name: a link, a folder, a pipe, or a file more open than the
// register; %1 is its path, %2 its owner's name.
inline constexpr char kChangeLogNotPlainMessage[] =
    "Журнал изменений реестра %1 (владелец %2) не является обычным файлом или доступен шире, чем "
    "сам реестр, поэтому программа ему не доверяет и читает реестр целиком после каждого "
    "изменения в другой копии.";

// A digest of a record's bytes, to tell the record an entry removed.
std::uint64_t RecordDigest(const EnterpriseRecord& record) noexcept;

class ChangeLog final {
 public:
  // Entries kept: a copy that fell further behind reads the register anew whole.
  static constexpr std::size_t kMostEntries = 1024;

  enum class Kind : std::uint32_t {
    Appended = 1,  // Argument records appended at the end
    Removed = 2,   // the record at index Argument removed, its digest given
    Rewritten = 3  // the file written anew: nothing to follow by
  };
  struct Entry {
    std::uint64_t Counter = 0;
    Kind What = Kind::Rewritten;
    std::uint64_t Argument = 0;
    std::uint64_t Digest = 0;
    FileSystem::Status Before;
    FileSystem::Status After;
  };
  // What a copy knows of the file: its state, and the log's count when it last read or wrote it.
  struct Position {
    FileSystem::Status State;
    std::optional<std::uint64_t> Counter;
  };

  explicit ChangeLog(FileSystem& fs) : m_fs(fs) {}

  // What reading the log found: its entries, oldest first, when there is one to trust; or the
  // owner of a log there is that is not to be trusted (anything at its name: a link, a folder,
  // a pipe, a file of a user who may not write the register or more open than it).
  struct Reading {
    std::optional<std::vector<Entry>> Entries;
    struct Untrusted {
      std::uint64_t Owner = 0;
      // The owner may not write the register (else the log is no plain file, or too open).
      bool OwnerMayNotWrite = false;
    };
    std::optional<Untrusted> Distrusted;
  };
  // The log of the register at `target`.
  Reading Read(const std::filesystem::path& target, const FileSystem::Status& registerStatus);
  // What the user is told of a log not to be trusted beside the register at `target`.
  static std::string NoticeOf(const std::filesystem::path& target, const Reading::Untrusted& log);
  // The entries that lead from `from` to the file's state `now`, oldest first; none when they
  // do not (or `from` is already `now`).
  static std::optional<std::vector<Entry>> Chain(const std::vector<Entry>& entries,
                                                 const Position& from,
                                                 const FileSystem::Status& now);
  // The log's count of changes when the file is in the state its last entry left: the position
  // a whole read of the file in that state reaches.
  static std::optional<std::uint64_t> CounterAt(const std::vector<Entry>& entries,
                                                const FileSystem::Status& now);

  // Adds an entry for a change just made under the register's lock, `registerHandle` being the
  // register's file now (whose owner, group and mode a new log gets). Answers the entry's
  // counter, or nothing when the log could not be written: the change then reaches others as a
  // whole read. Never throws.
  std::optional<std::uint64_t> Add(const std::filesystem::path& target,
                                   FileSystem::Handle registerHandle, Entry entry) noexcept;

  // The log's name beside the register.
  static std::filesystem::path PathFor(const std::filesystem::path& target);

 private:
  std::optional<std::vector<Entry>> ReadOpen(FileSystem::Handle handle);
  // The log there, opened for writing, when it is one to trust.
  FileSystem::Handle OpenExisting(const std::filesystem::path& path,
                                  const FileSystem::Status& registerStatus) noexcept;
  // Writes the entry into its slot (and the header first, for a new log); answers whether it was
  // written.
  bool WriteEntry(FileSystem::Handle handle, const Entry& entry, bool header);
  static bool Trusted(const FileSystem::Status& log, const FileSystem::Status& registerStatus);
  // Whether the user may write the register: its owner, or a member of its group when the group
  // may write it.
  static bool MayWrite(std::uint64_t user, const FileSystem::Status& registerStatus);

  FileSystem& m_fs;
};
