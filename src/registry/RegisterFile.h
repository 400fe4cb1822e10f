#pragma once
// The data file of the register, shared by every copy of the program that has it open. Every
// read and write of it goes through here.
//
// What a copy knows of the file: which file it was (device and file number), its status (size,
// time of change), how many whole records it held when this copy last read or wrote it, and the
// count of the register's change log then (ChangeLog). Between changes a copy follows the file by
// its status alone; when the status differs, the change log says what other copies did since
// (records appended, records removed), and just that is taken in; a change the log cannot account
// for is read anew whole. While another copy holds the lock for a change, a copy that follows
// keeps what it knows: a file rewritten in place is never read half done.
//
// A change (an addition, a deletion) is made under the register's lock, a byte-range lock that
// every copy sees, taken for that change alone: BeginChange waits for it, rolls back a rewrite
// that was interrupted, catches up with what other copies wrote, and hands back a Change that
// lets the lock go when it ends. Append and Rewrite need one. A journal this user may not apply
// (another user's, or one that is no file of this user's own) makes every change refuse, saying
// why, until it is gone; following goes on.
//
// A new version is written beside the file under a name of its own and put in place with one
// rename, so the file is always its old or its new version. Where that would change who the file
// belongs to or who may use it, where the file has several names, or where its folder takes no
// new names, the file is rewritten in place instead, under a journal of its old bytes: a kill
// during the rewrite leaves the journal, and the next copy to take the lock puts the old bytes
// back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/ChangeLog.h"
#include "registry/FileSystem.h"
#include "registry/Journal.h"
#include "registry/Recovery.h"
#include "registry/RegisterBackups.h"

// What the user reads when this copy may not write the register (the file or its folder is
// not this user's to change, or the disk is read-only).
inline constexpr char kRegisterReadOnlyMessage[] =
    "Файл реестра нельзя изменять отсюда, поэтому реестр открыт только для чтения: добавлять и "
    "удалять предприятия нельзя.";

// What the user reads when another copy of the program kept the register's lock for longer than
// a change waits.
inline constexpr char kRegisterBusyMessage[] =
    "Реестр слишком долго изменяет другая копия программы, поэтому изменение не сделано: "
    "попробуйте ещё раз.";

// ... when the lock was held by something that is no copy of this program: a program or a user
// that took a lock on the register's file for reading.
inline constexpr char kRegisterHeldByOtherMessage[] =
    "Файл реестра заблокирован другой программой или другим пользователем, поэтому изменение не "
    "сделано: попробуйте ещё раз.";

// Told when a save could not put the new file in place because another program (another copy
// starting, reading the register) held the old one open, and the system replaces no file that
// is open; nothing was changed.
inline constexpr char kRegisterHeldOpenMessage[] =
    "Файл реестра в этот момент читала другая программа или копия программы, поэтому изменение "
    "не сохранено: попробуйте ещё раз.";

// Raised by every change refused because this copy may not write the register, or may not
// change it now (a journal it may not apply), with the reason.
class RegisterReadOnly final : public std::runtime_error {
 public:
  explicit RegisterReadOnly(const std::string& reason = kRegisterReadOnlyMessage)
      : std::runtime_error(reason) {}
};

// Raised by a change that waited for the register's lock in vain; nothing was changed.
class RegisterBusy final : public std::runtime_error {
 public:
  explicit RegisterBusy(const std::string& reason = kRegisterBusyMessage)
      : std::runtime_error(reason) {}
};

// Raised by a change whose wait for the register's lock the user cancelled; nothing was changed,
// and there is nothing to tell.
class ChangeCancelled final : public std::runtime_error {
 public:
  ChangeCancelled() : std::runtime_error("cancelled") {}
};

class RegisterFile final {
 public:
  // Writes bytes to the new version; the producer calls it as often as it likes.
  using Sink = std::function<void(const void* data, std::size_t size)>;
  using Producer = std::function<void(const Sink& write)>;

  // Where records read from the file go. Nothing read is final until the call that read it
  // answers Appended or Reloaded: on Unchanged, or when it throws, what was handed on is
  // dropped.
  struct Reader {
    // The file is read anew from its first record: `records` whole records follow.
    std::function<void(std::uint64_t records)> Restart;
    // Whole records, in file order, after the known ones or after a Restart.
    std::function<void(const EnterpriseRecord* records, std::size_t count)> Take;
    // Another copy removed the record at `index` of the known ones (counted after the removals
    // handed on before it), whose RecordDigest is `digest`; answers whether the reader holds
    // that record there. Removals come before the records appended after them.
    std::function<bool(std::uint64_t index, std::uint64_t digest)> Remove;
  };
  enum class Caught {
    Unchanged,  // the file is as this copy knew it (or was changing while it was read)
    Appended,   // records appended after the known ones were read
    Updated,    // known records were removed, and any records appended after them read
    Reloaded,   // the file was read anew whole
    Removed,    // the file this copy knew is gone: the register is empty
  };
  // What a rewrite does to the records, for other copies to follow by: the record at an index
  // removed, or anything else (the file written anew).
  struct Edit {
    std::optional<std::uint64_t> RemovedIndex;
    std::uint64_t RemovedDigest = 0;
  };
  // Who holds the register's lock when a change waits for it.
  using Holder = FileSystem::LockHolder;
  struct [[nodiscard]] Read {
    Caught Outcome = Caught::Unchanged;
    // For the user: a rewrite that was interrupted was undone first (now, or by a copy that
    // could not say so yet). Empty when none.
    std::string Notice;
  };

  // One change under the register's lock; the lock goes when it ends.
  class [[nodiscard]] Change final {
   public:
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    Change(Change&& other) noexcept
        : Outcome(other.Outcome),
          Notice(std::move(other.Notice)),
          m_file(std::exchange(other.m_file, nullptr)) {}
    Change& operator=(Change&&) = delete;
    ~Change() {
      if (m_file) m_file->EndChange();
    }
    // What taking the lock found: other copies' changes taken in, a rewrite rolled back.
    Caught Outcome = Caught::Unchanged;
    std::string Notice;

   private:
    friend class RegisterFile;
    explicit Change(RegisterFile& file) : m_file(&file) {}
    RegisterFile* m_file;
  };

  // Called while a change waits, with who holds the lock; answers false to give the change up
  // (ChangeCancelled).
  using WaitTicker = std::function<bool(Holder holder)>;
  static constexpr std::chrono::milliseconds kLockWait{30'000};

  RegisterFile(FileSystem& fs, std::filesystem::path path);
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  ~RegisterFile();

  // Called after each block of a copy or a restore.
  void SetWorkTicker(std::function<void()> ticker) {
    m_backups.SetWorkTicker(ticker);
    m_journal.SetWorkTicker(std::move(ticker));
  }
  // Called about every 50 ms while a change waits for the lock.
  void SetWaitTicker(WaitTicker ticker) { m_waitTicker = std::move(ticker); }
  // How long a change waits for the lock before it gives up with RegisterBusy.
  void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

  // Reads the whole file. An interrupted rewrite is rolled back first when the lock can be had
  // at once. Throws the IoError of the open or the read (kIoFileNotFound when there is no file).
  // A load that stopped part of the way through the file leaves it known as it was opened, but
  // not its last record: an addition may append to it while it stays so (TryAppend), anything
  // else makes the next read a whole one.
  Read Load(const Reader& reader);
  // Looks at the file's status, and when it is not what this copy knows, reads what changed.
  // Never waits for the lock, and applies a journal only when it has the lock at once. A failed
  // read throws its IoError once; the same file is not read again until it changes. While a
  // journal refuses changes, every look also looks whether it is still there.
  Read Follow(const Reader& reader);

  // Takes the register's lock for one change, waiting for it (see SetLockWait), opening the file
  // or making it, empty, when there is none; rolls back an interrupted rewrite and reads what
  // other copies changed. Throws RegisterReadOnly (this copy may not write the file, or a journal
  // it may not apply lies beside it), RegisterBusy or the IoError; nothing was changed then.
  Change BeginChange(const Reader& reader);

  // This copy may not write the register, or a journal it may not apply lies beside it: it
  // follows the file and refuses every change, for the reason given.
  bool ReadOnly() const noexcept { return m_mayNotWrite || m_refusal.has_value(); }
  const std::string& ReadOnlyReason() const noexcept;
  // The user has read the notice of an undone rewrite: its journal goes.
  void NoticeShown() noexcept { m_recovery.NoticeShown(); }
  // A notice of a read or change that failed after an undone rewrite; taking it clears it.
  std::string TakeUnsaidNotice() { return std::exchange(m_unsaid, {}); }
  // Whether this copy knows the file at all (read whole, or opened by a load that stopped).
  bool KnowsFile() const noexcept { return m_known.has_value(); }
  // Whole records the file held when this copy last read or wrote it.
  std::uint64_t KnownRecords() const noexcept { return m_known ? m_known->Records : 0; }
  // Whether the last look found another copy in the middle of a change, so that what is shown
  // stays as it was until the change is done.
  bool ChangingElsewhere() const noexcept { return m_changingElsewhere; }

  // Writes the whole register anew, the way chosen before anything is touched. When the file the
  // name gives is not the one read under the lock (put in place since by hand), its current bytes
  // stay under a backup name first. On any failure the file is as it was, and no temporary file
  // is left.
  struct Rewritten {
    // The file written over was not what this copy read under the lock: it was kept here.
    std::optional<std::filesystem::path> UnseenKeptAs;
  };
  Rewritten Rewrite(const Change& change, const Producer& produce, const Edit& edit);
  Rewritten Rewrite(const Change& change, const Producer& produce) {
    return Rewrite(change, produce, Edit{});
  }

  // Appends whole records to the file and forces them to disk, when the file holds exactly the
  // known records; answers false, touching nothing, when it does not (a fragment after them). A
  // failed append cuts the file back to its old length before the error is thrown.
  bool TryAppend(const Change& change, const EnterpriseRecord* records, std::size_t count);

  // Whether a name in the folder is a temporary file of the file named `fileName`.
  static bool IsTemporaryName(const std::string& name, const std::string& fileName);

 private:
  // Whether another copy is putting a new version of the register in place: a new version
  // beside it whose lock is held. A save locks its new version before the version takes the
  // name; where an open file cannot be replaced (Windows), it lets its handle on the old file go
  // for the rename, and with it the old file's lock, which then no longer keeps others out.
  bool ReplacementUnderWay(const std::filesystem::path& target,
                           const FileSystem::Status& registerStatus);
  enum class Way {
    Rename,   // a new version beside the file, renamed over it
    InPlace,  // the file itself rewritten, under a journal
  };
  struct Existing;
  // What this copy knows of the file.
  struct Known {
    FileSystem::Status Status;
    std::uint64_t Records = 0;
    bool Whole = true;  // false after a load that stopped before the last record
    // The change log's count when the file was in this state, when known.
    std::optional<std::uint64_t> Counter;
  };

  // Reads what changed through an open handle of the file whose status is given.
  Caught CatchUp(const std::filesystem::path& target, FileSystem::Handle handle,
                 const FileSystem::Status& status, const Reader& reader, bool locked);
  // Takes in what the change log's entries say other copies did since the known state; nothing when
  // it cannot account for the file as it is now.
  std::optional<Caught> Replay(const std::vector<ChangeLog::Entry>& entries,
                               FileSystem::Handle handle, const FileSystem::Status& status,
                               const Reader& reader);
  // Reads records [from, to) of the file and hands them on. Answers false when the file ended
  // before them; throws the IoError of a read.
  bool ReadRecords(FileSystem::Handle handle, std::uint64_t from, std::uint64_t to,
                   const Reader& reader);
  // Logs a change just made to the held file, whose state before it was `before`.
  void Log(const std::filesystem::path& target, const FileSystem::Status& before,
           ChangeLog::Kind what, std::uint64_t argument, std::uint64_t digest) noexcept;
  // Opens the file the name gives now; answers the open's error.
  int OpenNamed(FileSystem::OpenMode mode, FileSystem::Handle& handle,
                std::filesystem::path& target);
  // Reads the file under a lock taken at once when it can be, else without. `opened` gets the
  // status of the file once it is to be read.
  Read ReadNow(const Reader& reader, std::optional<FileSystem::Status>* opened = nullptr);
  // Applies this user's journal of an interrupted rewrite of the held file, and notes whether a
  // journal refuses changes; answers the notice for the user.
  // `starting`: a load (see Recovery::RollBack).
  std::string Recover(const std::filesystem::path& target, FileSystem::Handle handle,
                      FileSystem::Status& status, bool starting);
  void EndChange() noexcept;

  Way ChooseWay(const std::filesystem::path& target, const Existing& existing);
  void WriteByRename(const std::filesystem::path& target, Existing& existing,
                     const Producer& produce, bool keepBackup, Rewritten& result);
  void WriteInPlace(const std::filesystem::path& target, Existing& existing,
                    const Producer& produce, bool keepBackup, Rewritten& result);
  std::filesystem::path Resolve() const;
  // Whether the file is what this copy last read or wrote.
  bool Seen(const FileSystem::Status& status) const noexcept;
  // The held file is now what this copy wrote: `records` records, the log at `counter`.
  void Remember(std::uint64_t records, std::optional<std::uint64_t> counter) noexcept;
  void Adopt(FileSystem::Handle handle) noexcept;
  [[noreturn]] void Throw(int osError) const;

  FileSystem& m_fs;
  std::filesystem::path m_path;
  std::string m_name;
  RegisterBackups m_backups;
  Journal m_journal;
  Recovery m_recovery;
  ChangeLog m_log;
  // The file held open, and locked when the file system gives locks, while a change goes on.
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  // The file or its folder is not this user's to write (or the disk is read-only).
  bool m_mayNotWrite = false;
  // Why a journal refuses changes, as found the last time the lock was held.
  std::optional<std::string> m_refusal;
  std::string m_unsaid;
  std::optional<Known> m_known;
  // The status last looked at by Follow, so that a file that cannot be read is not read again
  // until it changes.
  std::optional<FileSystem::Status> m_looked;
  bool m_changingElsewhere = false;
  WaitTicker m_waitTicker;
  std::chrono::milliseconds m_lockWait = kLockWait;
};
