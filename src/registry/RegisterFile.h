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
// A change (an addition, a deletion) is made under the register's lock (RegisterLock, which owns
// how it is taken and handed on), taken for that change alone: BeginChange waits for it, rolls back
// a rewrite that was interrupted, catches up with what other copies wrote, and hands back a Change
// that lets the lock go when it ends. Append and Rewrite need one. A journal this user may not
// apply (another user's, or one that is no file of this user's own) makes every change refuse,
// saying why, until it is gone; following goes on.
//
// A new version is written beside the file under a name of its own and put in place with one
// rename, so the file is always its old or its new version. Where that would change who the file
// belongs to or who may use it, where the file has several names, or where its folder takes no
// new names, the file is rewritten in place instead, under a journal of its old bytes: a kill
// during the rewrite leaves the journal, and the next copy to take the lock puts the old bytes
// back.
//
// Errors: every call throws (the IoError of the system's error, or RegisterReadOnly,
// RegisterBusy, ChangeCancelled); a failure leaves the file as it was.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/CatchUp.h"
#include "registry/ChangeLog.h"
#include "registry/FileSystem.h"
#include "registry/Journal.h"
#include "registry/KnownState.h"
#include "registry/Recovery.h"
#include "registry/RegisterBackups.h"
#include "registry/RegisterLock.h"

class RegisterFile final {
 public:
  // Writes bytes to the new version; the producer calls it as often as it likes.
  using Sink = std::function<void(const void* data, std::size_t size)>;
  using Producer = std::function<void(const Sink& write)>;

  // Where records read from the file go: the whole file after a Restart, or the records that
  // came after the known ones. Nothing read is final until the call that read it answers
  // something other than Unchanged: then, or when it throws, what was handed on is dropped.
  struct Reader {
    // The file is read anew from its first record: `records` whole records follow.
    std::function<void(std::uint64_t records)> Restart;
    // Whole records, in file order, after the known ones that stay or after a Restart.
    std::function<void(const EnterpriseRecord* records, std::size_t count)> Take;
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
  using Holder = RegisterLock::Holder;
  struct [[nodiscard]] Read {
    Caught Outcome = Caught::Unchanged;
    // For the user: a rewrite that was interrupted was undone first (now, or by a copy that
    // could not say so yet). Empty when none.
    std::string Notice;
    // Appended or Updated: what other copies did, by the change log; the records that came
    // were handed to the reader. For each of Plan.Checks, the file's record at its place: the
    // holder of the records makes sure they are the ones it holds (and that the removed ones
    // were), else has the file read anew (ReadAnew).
    CatchUpPlan Plan;
    std::vector<EnterpriseRecord> Checked;
  };

  // One change under the register's lock; the lock goes when it ends.
  class [[nodiscard]] Change final {
   public:
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    Change(Change&& other) noexcept
        : Found(std::move(other.Found)), m_file(std::exchange(other.m_file, nullptr)) {}
    Change& operator=(Change&&) = delete;
    ~Change() {
      if (m_file) m_file->EndChange();
    }
    // What taking the lock found: other copies' changes read, a rewrite rolled back.
    Read Found;

   private:
    friend class RegisterFile;
    explicit Change(RegisterFile& file) : m_file(&file) {}
    RegisterFile* m_file;
  };

  // Called while a change waits, with who holds the lock; answers false to give the change up
  // (ChangeCancelled).
  using WaitTicker = RegisterLock::WaitTicker;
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

  // Reads the file anew whole, as though nothing were known of it: the change log's account of
  // a Follow or BeginChange just now did not hold for the records held. Under a change's lock
  // (right after BeginChange) it reads through the lock; else as Follow does.
  Read ReadAnew(const Reader& reader);

  // This copy may not write the register, or a journal it may not apply lies beside it: it
  // follows the file and refuses every change, for the reason given.
  bool ReadOnly() const noexcept { return m_mayNotWrite || m_refusal.has_value(); }
  const std::string& ReadOnlyReason() const noexcept;
  // The user has read the notice of an undone rewrite: its journal goes.
  void NoticeShown() noexcept { m_recovery.NoticeShown(); }
  // A notice not handed on with a read: of a read or change that failed after an undone
  // rewrite, or of a change log not to be trusted (once a run); taking it clears it.
  std::string TakeUnsaidNotice() { return std::exchange(m_unsaid, {}); }
  // Whether this copy knows the file at all (read whole, or opened by a load that stopped).
  bool KnowsFile() const noexcept { return m_known.Any(); }
  // Whether the file is known and a load read only some of its records (it stopped part of the
  // way): nothing may write it anew from them.
  bool HeldInPart() const noexcept { return m_known.Any() && !m_known.Whole(); }
  // Whole records the file held when this copy last read or wrote it.
  std::uint64_t KnownRecords() const noexcept { return m_known.Records(); }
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

  // Removes the record at `index` in place, when the file holds exactly the known records and
  // the one at `index` is the record whose RecordDigest is `digest`; answers false, touching
  // nothing, when it does not (the caller writes the register anew). The records after it move
  // down by one, under a journal of the bytes from `index` on (RecordShift); the last record is
  // cut off, needing none. Nothing before `index` is written. A failure leaves the file as it
  // was, or, when that fails too, the journal for the next change to put it back.
  bool TryRemove(const Change& change, std::uint64_t index, std::uint64_t digest);

 private:
  enum class Way {
    Rename,   // a new version beside the file, renamed over it
    InPlace,  // the file itself rewritten, under a journal
  };

  // Reads what changed through an open handle of the file whose status is given; `anew`: read
  // whole whatever the change log says.
  Read CatchUp(const std::filesystem::path& target, FileSystem::Handle handle,
               const FileSystem::Status& status, const Reader& reader, bool locked,
               bool anew = false);
  // Reads what the plan names: the file's records at its checks, and the records that came,
  // handed on. Answers false when the file does not agree with the log.
  bool ReadPlanned(FileSystem::Handle handle, Read& read, const Reader& reader);
  // Reads records [from, to) of the file and hands them on, adding their RecordDigests to
  // `digests` when given. Answers false when the file ended before them; throws the IoError of
  // a read.
  bool ReadRecords(FileSystem::Handle handle, std::uint64_t from, std::uint64_t to,
                   const Reader& reader, std::vector<std::uint64_t>* digests = nullptr);
  // The state of the file held, after a change of this copy's; nothing when it cannot be had.
  std::optional<FileSystem::Status> HeldState() noexcept;
  // The status of the held file, when the name gives it now and it holds exactly the known
  // records: what an append or a removal in place needs. `target` gets the name resolved.
  std::optional<FileSystem::Status> HeldAsKnown(std::filesystem::path& target);
  // Cuts the last record off the held file, which holds `records` records and was in state
  // `held`; on a failure puts it back. Throws.
  void CutLast(const FileSystem::Status& held, const EnterpriseRecord& last);
  // Logs a change just made to the held file, whose state before it was `before` and is `after`.
  void Log(const std::filesystem::path& target, const FileSystem::Status& before,
           const FileSystem::Status& after, ChangeLog::Kind what, std::uint64_t argument,
           std::uint64_t digest) noexcept;
  // Leaves the notice of a change log not to be trusted unsaid, the first time one is met.
  void TellDistrust(const std::filesystem::path& target, const ChangeLog::Reading::Untrusted& log);
  // Opens the file the name gives now; answers the open's error.
  int OpenNamed(FileSystem::OpenMode mode, FileSystem::Handle& handle,
                std::filesystem::path& target);
  // Reads the file under a lock taken at once when it can be, else without. `opened` gets the
  // status of the file once it is to be read.
  Read ReadNow(const Reader& reader, std::optional<FileSystem::Status>* opened = nullptr,
               bool anew = false);
  // Applies this user's journal of an interrupted rewrite of the held file, and notes whether a
  // journal refuses changes; answers the notice for the user.
  // The first call since a load is the start's (see Recovery::RollBack), whether the load had
  // the lock or a later look or change has it.
  std::string Recover(const std::filesystem::path& target, FileSystem::Handle handle,
                      FileSystem::Status& status);
  // A rewrite in place that failed: its journal's old bytes go back, and the journal goes when
  // they are back.
  void PutBack(Journal::Rewrite& journal, FileSystem::Handle handle) noexcept;
  void EndChange() noexcept;

  Way ChooseWay(const std::filesystem::path& target, const RegisterLock::Writable& existing);
  void WriteByRename(const std::filesystem::path& target, RegisterLock::Writable& existing,
                     const Producer& produce, bool keepBackup, Rewritten& result);
  void WriteInPlace(const std::filesystem::path& target, RegisterLock::Writable& existing,
                    const Producer& produce, bool keepBackup, Rewritten& result);
  std::filesystem::path Resolve() const;
  [[noreturn]] void Throw(int osError) const;
  // Raises what kept the lock from its work as the user's error; nothing when it was done.
  void Throw(const LockError& error) const;

  FileSystem& m_fs;
  std::filesystem::path m_path;
  std::string m_name;
  RegisterBackups m_backups;
  Journal m_journal;
  Recovery m_recovery;
  ChangeLog m_log;
  // Held, on the file open, while a change goes on; the file the name gave when it was taken.
  RegisterLock m_lock;
  std::filesystem::path m_heldTarget;
  // The file or its folder is not this user's to write (or the disk is read-only).
  bool m_mayNotWrite = false;
  // Why a journal refuses changes, as found the last time the lock was held.
  std::optional<std::string> m_refusal;
  std::string m_unsaid;
  KnownState m_known;
  // The status last looked at by Follow, so that a file that cannot be read is not read again
  // until it changes.
  std::optional<FileSystem::Status> m_looked;
  bool m_changingElsewhere = false;
  // A change log not to be trusted was told of.
  bool m_distrustTold = false;
  // Loaded, and the lock not had since: the next recovery is the start's.
  bool m_starting = false;
  WaitTicker m_waitTicker;
  std::chrono::milliseconds m_lockWait = kLockWait;
};
