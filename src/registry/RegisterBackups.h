#pragma once
// The copies of a register's bytes that a save keeps: backups, which stay for the user, and the
// journal of a rewrite in place, which exists while that rewrite is under way and which the next
// open of the register by the same user rolls back.
//
// Both go beside the register when its folder takes new names, and otherwise to a folder of the
// user's own (the state folder, then one in the system's temporary space), there under a name
// that spells out the register's full path, so that registers of different folders never share
// a name sequence:
//   beside:   in.clt.bak, in.clt.bak1, ...   in.clt.journal
//   private:  %2Fhome%2Fanna%2Fdata%2Fin.clt.bak, ...   %2Fhome%2Fanna%2Fdata%2Fin.clt.journal
// A journal starts with a header (see JournalHeader) and holds the register's old bytes, then,
// as the rewrite goes on, the digest of each page of new bytes, written before that page goes
// into the register. So the next open can tell the file as the interrupted rewrite left it (new
// pages up to one point, the old bytes after it) from a file changed since. The journal takes its
// name only once it holds all of the old bytes and they are on disk, and never replaces a file of
// that name. After a restore it stays, marked restored, until the user has been told.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/FileSystem.h"

// Told when a rewrite of the file in place was interrupted (the program was killed or the
// machine stopped) and the next open put back the register as it was before it.
inline constexpr char kRewriteUndoneMessage[] =
    "Последнее изменение реестра отменено, потому что программа остановилась во время его "
    "сохранения.";
// As above, when the file had changed since the interruption; %1 is where it was kept first.
inline constexpr char kRewriteUndoneChangedKeptMessage[] =
    "Последнее изменение реестра отменено, потому что программа остановилась во время его "
    "сохранения, а файл, изменённый после этого, сохранён как %1.";
// Told by a copy that is running when it undid another copy's interrupted rewrite: the change
// undone was not its user's. (The user whose change it was hears kRewriteUndoneMessage when
// their copy starts again.)
inline constexpr char kRewriteElsewhereUndoneMessage[] =
    "Изменение реестра, которое сохраняла другая копия программы, отменено, потому что та копия "
    "остановилась во время сохранения.";
// As above, when the file had changed since the interruption; %1 is where it was kept first.
inline constexpr char kRewriteElsewhereUndoneChangedKeptMessage[] =
    "Изменение реестра, которое сохраняла другая копия программы, отменено, потому что та копия "
    "остановилась во время сохранения, а файл, изменённый после этого, сохранён как %1.";
// Why a copy may not change the register: a journal of another user's lies beside it.
inline constexpr char kJournalOfAnotherUserMessage[] =
    "Сохранение реестра другим пользователем было прервано, поэтому здесь реестр открыт только "
    "для чтения, а изменение будет отменено, когда тот пользователь снова откроет реестр; до тех "
    "пор список предприятий может быть неполным.";
// ... a journal that is no file of this user's own with one name, or that cannot be read; %1 is
// its path.
inline constexpr char kJournalNotAppliedMessage[] =
    "Журнал прерванного сохранения реестра %1 не создан этим пользователем или повреждён, "
    "поэтому программа его не применяет и открывает реестр только для чтения.";
// ... a journal at the register's own journal name made for another file: its identity is not
// this file's, and the file is not as its interrupted rewrite left it; %1 is its path.
inline constexpr char kJournalOfAnotherFileMessage[] =
    "Журнал прерванного сохранения реестра %1 не совпадает с файлом реестра, поэтому программа "
    "его не применяет и открывает реестр только для чтения.";
// ... the file changed since an interrupted rewrite and no backup of it could be made; %1 is the
// journal kept.
inline constexpr char kJournalKeptMessage[] =
    "Файл реестра изменился после прерванного сохранения, а сохранить его копию не удалось, "
    "поэтому журнал %1 оставлен и реестр открыт только для чтения.";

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
  std::uint64_t OldSize = 0;  // of the old bytes that follow the header
  std::string KeptAs;         // Restored: where the file changed since was kept, or empty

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

class RegisterBackups final {
 public:
  // A folder that copies of the register may go to, and the name they are named after there.
  struct Place {
    std::filesystem::path Folder;
    std::string Base;
    bool Private = false;  // a folder of the user's own, checked before it is used
  };

  struct Kept {
    std::filesystem::path Path;
  };

  // errorName fills the text of the errors raised.
  RegisterBackups(FileSystem& fs, std::string errorName);

  // Called after each block of a copy, so that a window can show that work goes on.
  void SetWorkTicker(std::function<void()> ticker) { m_ticker = std::move(ticker); }

  // Where copies of the register at `target` (a path without links) go, in the order tried.
  static std::vector<Place> PlacesFor(const std::filesystem::path& target);
  // The name copies of the register are named after in a private folder: its full path, "%",
  // "/" and "\", ":" and control characters written as "%" and two hex digits.
  static std::string PrivateBase(const std::filesystem::path& target);
  // Whether `name` is exactly a backup name of `base`: base ".bak", or ".bak" and digits.
  static bool IsBackupName(const std::string& name, const std::string& base);
  static std::string JournalName(const std::string& base) { return base + ".journal"; }

  // Keeps the current bytes of `target` under the first free backup name, unless a backup
  // already holds them. `mayLink`: a second name of the file will do (it is not about to be
  // rewritten in place); otherwise, and where no second name can be made, a copy. Throws the
  // IoError of the first place tried when no place takes it.
  Kept KeepBackup(const std::filesystem::path& target, bool mayLink);
  // How many of the file's names are backup names beside it.
  std::uint64_t BackupNamesOf(const std::filesystem::path& target,
                              const FileSystem::Status& status);

  // The journal of one rewrite in place while it goes on: the new bytes go into the register
  // through it, each page's digest first.
  class Journal;

  // Writes the journal of a rewrite in place of `target`, whose file `status` describes. Throws
  // when no place takes it; nothing is left behind then.
  std::unique_ptr<Journal> BeginJournal(const std::filesystem::path& target,
                                        const FileSystem::Status& status);
  // Writes new bytes into the register at the position reached, the digests of their pages into
  // the journal first. Throws the IoError of either.
  void WriteThrough(Journal& journal, FileSystem::Handle file, const void* data, std::size_t size);
  // Writes what WriteThrough still holds; throws.
  void FinishWrites(Journal& journal, FileSystem::Handle file);
  // The rewrite is complete: the journal goes.
  void EndJournal(Journal& journal) noexcept;
  // A rewrite that failed: puts back the old bytes into the register (open for writing through
  // `file`); answers whether it is as it was. The journal stays when not.
  bool Restore(Journal& journal, FileSystem::Handle file) noexcept;

  // What the open of a register found of journals of it.
  struct Recovery {
    // For the user: a rewrite was undone (now, or by a copy killed before it could say so).
    std::string Notice;
    // The register may not be changed, and why: a journal that is not this user's to apply.
    std::optional<std::string> Refusal;
  };
  // Looks for journals of the register at `target`, open for reading and writing through
  // `handle` (`status` is that file's). The journal of this user's own of an interrupted rewrite
  // of this very file puts its old bytes back: straight away when the file is as the rewrite
  // left it, after keeping the file as a backup when it changed since. Throws the IoError of the
  // restore, leaving the journal for the next try.
  // `starting`: this copy is opening the register, and a rewrite undone may be its user's own
  // (killed last time); a copy that is already running made none, and says so.
  Recovery RollBack(const std::filesystem::path& target, FileSystem::Handle handle,
                    const FileSystem::Status& status, bool starting);
  // The user has read the notice RollBack gave: the journals it restored go.
  void NoticeShown() noexcept;

  // Removes what killed saves of this register left behind: files named exactly like its
  // temporary files (after any name the folder lists for the file), that are plain files of this
  // user whose lock nobody holds. Only while the register's lock is held; RollBack does it too.
  void RemoveLeftovers(const std::filesystem::path& target);

 private:
  // Whether a place may be used: beside always; a private folder once it is made and checked.
  bool Usable(const Place& place, bool create);
  bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
  // Whether another handle holds the lock of the file at `path` (`entry`): a new version being
  // put in place. A name that gives another file by now counts as held.
  bool LockedElsewhere(const std::filesystem::path& path, const FileSystem::Status& entry);
  // Copies the file to the new name `destination` in the place; answers the system's error of
  // making the copy or its name, the "exists" error when the name was taken meanwhile, and
  // throws the IoError of a read or write.
  int CopyTo(const std::filesystem::path& source, const Place& place,
             const std::filesystem::path& destination);
  // A journal is written under a temporary name and then given its own as a second name: a kill
  // between the two leaves both, and a journal with two names is nobody's to apply. When the
  // journal at `name` (`entry`) is a file of this user's whose other name is that temporary
  // one, the temporary name goes and `entry` is looked at again.
  void DropTemporaryName(const std::filesystem::path& name, FileSystem::Status& entry);
  // What a journal at `name` is to this user, when there is one.
  enum class Found { None, Other, Refused, Applied };
  Found Consider(const std::filesystem::path& name, bool exactName,
                 const std::filesystem::path& target, FileSystem::Handle handle,
                 const FileSystem::Status& status, bool starting, Recovery& recovery);
  // Whether the file is exactly as an interrupted rewrite left it (`end` is then where the bytes
  // it may have changed end), changed since, or the journal no whole journal.
  enum class Check { Left, Changed, Malformed };
  Check AsLeft(FileSystem::Handle journal, std::uint64_t headerLength, const JournalHeader& header,
               FileSystem::Handle file, std::uint64_t& end);
  // Puts the old bytes back into the file, of `size` bytes now, where a rewrite may have
  // changed them (below `end`), so that each step leaves a file as a rewrite could have: the
  // part beyond the old end goes first, then pages from the highest down. Throws.
  void PutBack(FileSystem::Handle journal, std::uint64_t headerLength, std::uint64_t oldSize,
               FileSystem::Handle file, std::uint64_t size, std::uint64_t end);
  // Marks the journal restored, with where a changed file was kept; throws.
  void MarkRestored(FileSystem::Handle journal, JournalHeader header, const std::string& keptAs);

  FileSystem& m_fs;
  std::string m_errorName;
  std::function<void()> m_ticker;
  // Journals restored at the last open, removed once the user has been told.
  std::vector<std::filesystem::path> m_restored;
  std::optional<FileSystem::Status> m_restoredFor;
  // The journals the open in progress has looked at, each once whatever names it is found under.
  std::vector<FileSystem::Status> m_considered;
};

class RegisterBackups::Journal final {
 public:
  explicit Journal(FileSystem& fs) : Log(fs, FileSystem::kNoHandle) {}
  const std::filesystem::path& Path() const noexcept { return Name; }

 private:
  friend class RegisterBackups;
  std::filesystem::path Name;
  HandleGuard Log;  // the journal, open for its digests and for reading back
  std::uint64_t HeaderLength = 0;
  std::uint64_t OldSize = 0;
  std::uint64_t Logged = 0;  // new bytes whose digests the journal holds
  std::unique_ptr<unsigned char[]> Buffer;
  std::size_t Buffered = 0;
};
