#include "registry/RegisterFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/Leftovers.h"
#include "registry/NewVersion.h"

namespace {

// How often a change that waits for the lock tries again.
constexpr std::chrono::milliseconds kLockRetry{50};

// The same file in the same state: the same size and time of change.
bool SameState(const FileSystem::Status& a, const FileSystem::Status& b) {
  return SameFile(a, b) && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
}

}  // namespace

// The file the name gives when a rewrite starts, opened as writing it would be.
struct RegisterFile::Existing {
  explicit Existing(FileSystem& fs) : Guard(fs, FileSystem::kNoHandle) {}
  HandleGuard Guard;
  FileSystem::Status Status;
};

RegisterFile::RegisterFile(FileSystem& fs, std::filesystem::path path)
    : m_fs(fs),
      m_path(std::move(path)),
      m_name(Utf8Of(m_path)),
      m_backups(fs, m_name),
      m_journal(fs, m_name),
      m_recovery(fs, m_name, m_backups, m_journal),
      m_log(fs, m_name) {}

RegisterFile::~RegisterFile() { EndChange(); }

void RegisterFile::Throw(int osError) const { ThrowOsError(osError, m_name); }

bool RegisterFile::IsTemporaryName(const std::string& name, const std::string& fileName) {
  return ::IsTemporaryName(name, fileName);
}

std::filesystem::path RegisterFile::Resolve() const {
  std::filesystem::path target;
  if (const int error = m_fs.ResolveLinks(m_path, target)) Throw(error);
  return target;
}

int RegisterFile::OpenNamed(FileSystem::OpenMode mode, FileSystem::Handle& handle,
                            std::filesystem::path& target) {
  // A link that may not be followed is refused as the file itself would be, never taken for a
  // file this copy may only read.
  target = Resolve();
  return m_fs.Open(target, mode, handle, 0);
}

bool RegisterFile::Seen(const FileSystem::Status& status) const noexcept {
  return m_known && SameState(status, m_known->Status);
}

const std::string& RegisterFile::ReadOnlyReason() const noexcept {
  static const std::string mayNotWrite = kRegisterReadOnlyMessage;
  return m_refusal ? *m_refusal : mayNotWrite;
}

RegisterFile::Read RegisterFile::Load(const Reader& reader) {
  m_known.reset();
  m_looked.reset();
  std::optional<FileSystem::Status> opened;
  try {
    return ReadNow(reader, &opened);
  } catch (...) {
    // Stopped part of the way (a read failed, memory ran out): the file is known as it was
    // opened, all but its last record, so that only an addition to that very file is appended.
    if (opened) m_known = Known{*opened, opened->Size / kEnterpriseRecordSize, false, {}};
    throw;
  }
}

RegisterFile::Read RegisterFile::Follow(const Reader& reader) {
  FileSystem::Status status;
  if (const int error = m_fs.GetPathStatus(m_path, status)) {
    // No file any more (removed, or not made yet): the register is empty, as at a start without
    // one. Any other failure to look is tried again next time.
    if (error != NotFoundOsError() || !m_known) return {};
    m_known.reset();
    m_looked.reset();
    if (reader.Restart) reader.Restart(0);
    return {Caught::Removed, {}};
  }
  // Unchanged since this copy read it: nothing half done to keep out of sight.
  if (Seen(status)) m_changingElsewhere = false;
  // While a journal refuses changes, whether it is gone is looked at every time.
  if (!m_refusal && (Seen(status) || (m_looked && SameState(status, *m_looked)))) return {};
  m_looked = status;
  Read read = ReadNow(reader);
  // Read while it changed: looked at again next time.
  if (read.Outcome == Caught::Unchanged && !Seen(status)) m_looked.reset();
  return read;
}

std::string RegisterFile::Recover(const std::filesystem::path& target, FileSystem::Handle handle,
                                  FileSystem::Status& status, bool starting) {
  const Recovery::Outcome recovery = m_recovery.RollBack(target, handle, status, starting);
  m_refusal = recovery.Refusal;
  if (!recovery.Notice.empty()) {
    if (const int error = m_fs.GetStatus(handle, status)) {
      m_unsaid = recovery.Notice;
      Throw(error);
    }
  }
  return recovery.Notice;
}

RegisterFile::Read RegisterFile::ReadNow(const Reader& reader,
                                         std::optional<FileSystem::Status>* opened) {
  std::filesystem::path target;
  FileSystem::Handle handle = FileSystem::kNoHandle;
  bool mayWrite = true;
  int error = OpenNamed(FileSystem::OpenMode::ReadWrite, handle, target);
  if (error && RefusedAccess(error)) {
    // Not this user's to write (or a read-only disk): this copy follows and never writes.
    mayWrite = false;
    error = m_fs.Open(target, FileSystem::OpenMode::ReadOnly, handle, 0);
  }
  if (error) Throw(error);
  HandleGuard guard(m_fs, handle);
  FileSystem::Status status;
  if (const int statusError = m_fs.GetStatus(handle, status)) Throw(statusError);
  // A folder, device or pipe named like the data file holds no register.
  if (!status.Regular) throw IoError(kIoAccessDenied, m_name);
  m_mayNotWrite = !mayWrite;
  Read read;
  // A rewrite interrupted by a kill is rolled back by the copy that takes the lock next; a copy
  // that reads never waits for it: while another copy holds it, the file is read as it is, and
  // what a journal was found to refuse stays refused.
  const bool locked = mayWrite && m_fs.LockExclusive(handle) == 0;
  // Only a load passes `opened`: the copy is starting.
  if (locked) read.Notice = Recover(target, handle, status, opened != nullptr);
  m_changingElsewhere = false;
  if (!locked && m_known) {
    // Another copy in the middle of a change (a file rewritten in place is half old, half new
    // meanwhile): what is known stays until it is done.
    FileSystem::LockHolder holder = FileSystem::LockHolder::Nobody;
    if (m_fs.ProbeLock(handle, holder) == 0 && holder == FileSystem::LockHolder::Copy) {
      m_changingElsewhere = true;
      return read;
    }
  }
  // A rewrite interrupted by another user, whose journal this copy may not apply, left the file
  // torn: what is known stays until that user's copy puts it back.
  if (m_refusal && m_known) return read;
  if (opened) *opened = status;
  try {
    read.Outcome = CatchUp(target, handle, status, reader, locked);
  } catch (...) {
    m_unsaid += read.Notice;
    throw;
  }
  return read;
}

RegisterFile::Caught RegisterFile::CatchUp(const std::filesystem::path& target,
                                           FileSystem::Handle handle,
                                           const FileSystem::Status& status, const Reader& reader,
                                           bool locked) {
  if (Seen(status)) return Caught::Unchanged;
  const auto entries = m_log.Read(target, status);
  std::optional<Caught> caught;
  if (entries) caught = Replay(*entries, handle, status, reader);
  const std::uint64_t records = status.Size / kEnterpriseRecordSize;
  if (!caught) {
    // Nothing tells what changed: the file is read anew whole. Records the same as before prove
    // nothing, as a rewrite may leave them where they were.
    if (reader.Restart) reader.Restart(records);
    if (!ReadRecords(handle, 0, records, reader)) {
      // The file shrank while it was read: another copy rewrote it, or a failed append was cut
      // back. Without the lock that is read again later; under it, it is an error.
      if (!locked) return Caught::Unchanged;
      throw IoError(kIoReadBeyondEnd, m_name);
    }
    caught = Caught::Reloaded;
  }
  const std::optional<std::uint64_t> counter =
      entries ? ChangeLog::CounterAt(*entries, status) : std::nullopt;
  if (!locked) {
    // A read without the lock counts only when the file did not change during it.
    FileSystem::Status after;
    if (m_fs.GetStatus(handle, after) != 0 || !SameState(after, status)) return Caught::Unchanged;
  }
  m_known = Known{status, records, true, counter};
  return *caught;
}

std::optional<RegisterFile::Caught> RegisterFile::Replay(
    const std::vector<ChangeLog::Entry>& entries, FileSystem::Handle handle,
    const FileSystem::Status& status, const Reader& reader) {
  if (!m_known || !m_known->Whole ||
      m_known->Status.Size != m_known->Records * kEnterpriseRecordSize) {
    return std::nullopt;
  }
  const auto chain = ChangeLog::Chain(entries, {m_known->Status, m_known->Counter}, status);
  if (!chain) return std::nullopt;
  // The known records still there, and the records appended after them still there.
  std::uint64_t kept = m_known->Records;
  std::uint64_t appended = 0;
  bool removed = false;
  for (const ChangeLog::Entry& entry : *chain) {
    switch (entry.What) {
      case ChangeLog::Kind::Appended:
        appended += entry.Argument;
        break;
      case ChangeLog::Kind::Removed:
        if (entry.Argument < kept) {
          if (!reader.Remove || !reader.Remove(entry.Argument, entry.Digest)) return std::nullopt;
          --kept;
          removed = true;
        } else if (entry.Argument < kept + appended) {
          --appended;
        } else {
          return std::nullopt;
        }
        break;
      case ChangeLog::Kind::Rewritten:
      default:
        return std::nullopt;
    }
  }
  if (kept + appended != status.Size / kEnterpriseRecordSize) return std::nullopt;
  if (!ReadRecords(handle, kept, kept + appended, reader)) return std::nullopt;
  return removed ? Caught::Updated : Caught::Appended;
}

bool RegisterFile::ReadRecords(FileSystem::Handle handle, std::uint64_t from, std::uint64_t to,
                               const Reader& reader) {
  if (const int error = m_fs.SetPosition(handle, from * kEnterpriseRecordSize)) Throw(error);
  if (from >= to) return true;
  auto buffer = std::make_unique<EnterpriseRecord[]>(
      static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerBlock, to - from)));
  for (std::uint64_t at = from; at < to;) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerBlock, to - at));
    std::size_t filled = 0;
    const std::size_t size = wanted * kEnterpriseRecordSize;
    if (const int error = ReadUpTo(m_fs, handle, buffer.get(), size, filled)) Throw(error);
    const bool whole = filled == size;
    const std::size_t count = filled / kEnterpriseRecordSize;
    if (count > 0 && reader.Take) reader.Take(buffer.get(), count);
    at += count;
    if (!whole) return false;
  }
  return true;
}

void RegisterFile::Log(const std::filesystem::path& target, const FileSystem::Status& before,
                       ChangeLog::Kind what, std::uint64_t argument,
                       std::uint64_t digest) noexcept {
  FileSystem::Status after;
  if (m_handle == FileSystem::kNoHandle || m_fs.GetStatus(m_handle, after) != 0) return;
  ChangeLog::Entry entry;
  entry.What = what;
  entry.Argument = argument;
  entry.Digest = digest;
  entry.Before = before;
  entry.After = after;
  // Known only when the entry follows on from what this copy knew: a gap leaves it unknown.
  const std::optional<std::uint64_t> counter = m_log.Add(target, m_handle, entry);
  if (m_known && SameState(m_known->Status, after)) {
    m_known->Counter = counter;
  }
}

RegisterFile::Change RegisterFile::BeginChange(const Reader& reader) {
  const auto deadline = std::chrono::steady_clock::now() + m_lockWait;
  for (;;) {
    std::filesystem::path target;
    FileSystem::Handle handle = FileSystem::kNoHandle;
    int error = OpenNamed(FileSystem::OpenMode::ReadWrite, handle, target);
    if (error == NotFoundOsError()) {
      // No file: this copy makes it, empty, and holds its lock from the first moment.
      error = m_fs.Open(target, FileSystem::OpenMode::CreateExclusive, handle, 0666);
      if (error == AlreadyExistsOsError()) continue;
    }
    if (error) {
      if (!RefusedAccess(error)) Throw(error);
      // A folder, device or pipe named like the data file holds no register; a file this copy
      // may not write is followed, not changed.
      FileSystem::Status named;
      if (m_fs.GetPathStatus(target, named) == 0 && !named.Regular) {
        throw IoError(kIoAccessDenied, m_name);
      }
      m_mayNotWrite = true;
      throw RegisterReadOnly();
    }
    HandleGuard guard(m_fs, handle);
    FileSystem::Status status;
    if (const int statusError = m_fs.GetStatus(handle, status)) Throw(statusError);
    if (!status.Regular) throw IoError(kIoAccessDenied, m_name);
    int lockError = m_fs.LockExclusive(handle);
    // Another copy putting its new version in place may have let this file's lock go already
    // (see ReplacementUnderWay): its new version's lock counts as the register's.
    Holder holder = Holder::Copy;
    if (lockError == 0 && ReplacementUnderWay(target, status)) {
      m_fs.Unlock(handle);
      lockError = LockHeldElsewhereOsError();
    } else if (lockError == LockHeldElsewhereOsError()) {
      // A lock for reading is no copy's of this program: the user is told what holds the
      // register, never a copy that does not exist.
      if (m_fs.ProbeLock(handle, holder) != 0 || holder == Holder::Nobody) holder = Holder::Copy;
    }
    if (lockError == LockHeldElsewhereOsError()) {
      guard.Reset(FileSystem::kNoHandle);
      if (std::chrono::steady_clock::now() >= deadline) {
        if (holder == Holder::Other) throw RegisterBusy(kRegisterHeldByOtherMessage);
        throw RegisterBusy();
      }
      if (m_waitTicker && !m_waitTicker(holder)) throw ChangeCancelled();
      std::this_thread::sleep_for(kLockRetry);
      continue;
    }
    // Any other answer: the file system gives no locks, and the change goes ahead as a lone
    // copy's would. With the lock, it must be on the file the name still gives: a copy that
    // changed the register meanwhile has put a new file in place, whose lock it holds.
    if (lockError == 0) {
      FileSystem::Status named;
      if (m_fs.GetPathStatus(target, named) == 0 && !SameFile(named, status)) {
        if (std::chrono::steady_clock::now() >= deadline) throw RegisterBusy();
        continue;
      }
    }
    m_mayNotWrite = false;
    Change change(*this);
    m_handle = guard.Release();
    change.Notice = Recover(target, m_handle, status, false);
    try {
      // A journal this user may not apply: nothing is changed while it is there (the lock goes
      // with the change), and the file is followed as it is.
      if (m_refusal) throw RegisterReadOnly(*m_refusal);
      change.Outcome = CatchUp(target, m_handle, status, reader, true);
    } catch (...) {
      m_unsaid += change.Notice;
      throw;
    }
    m_looked.reset();
    return change;
  }
}

bool RegisterFile::ReplacementUnderWay(const std::filesystem::path& target,
                                       const FileSystem::Status& registerStatus) {
  std::vector<std::string> names;
  const std::filesystem::path folder = FolderOf(target);
  if (m_fs.ListFolder(folder, names) != 0) return false;
  const std::string base = Utf8Of(target.filename());
  for (const auto& name : names) {
    if (!::IsTemporaryName(name, base)) continue;
    // Only a plain file counts: a name planted as a link is not followed. And only one that its
    // owner could put in the register's place: a copy saves by renaming only as the register's
    // owner (or as the system's administrator, who gives the register back to its owner); a
    // new version of anyone else's is someone else's doing and keeps nobody waiting.
    const std::filesystem::path path = folder / PathOfUtf8(name);
    FileSystem::Status entry;
    if (m_fs.GetEntryStatus(path, entry) != 0 || entry.Link || !entry.Regular ||
        (entry.Owner != registerStatus.Owner && entry.Owner != 0)) {
      continue;
    }
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (m_fs.Open(path, FileSystem::OpenMode::ReadWrite, handle, 0) != 0) continue;
    HandleGuard guard(m_fs, handle);
    FileSystem::Status opened;
    if (m_fs.GetStatus(handle, opened) != 0 || !SameFile(opened, entry)) continue;
    const int lockError = m_fs.LockExclusive(handle);
    if (lockError == LockHeldElsewhereOsError()) return true;
    if (lockError == 0) m_fs.Unlock(handle);
  }
  return false;
}

void RegisterFile::EndChange() noexcept {
  if (m_handle == FileSystem::kNoHandle) return;
  // Closing lets the lock go as well; the lock goes first, so that no copy waits on a handle
  // being closed.
  m_fs.Unlock(m_handle);
  m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
}

void RegisterFile::Remember(std::uint64_t records, std::optional<std::uint64_t> counter) noexcept {
  FileSystem::Status status;
  if (m_handle != FileSystem::kNoHandle && m_fs.GetStatus(m_handle, status) == 0) {
    // A file known only in part stays so: what was appended to it says nothing of the rest.
    const bool whole = !m_known || m_known->Whole || records == 0;
    m_known = Known{status, records, whole, counter};
  } else {
    m_known.reset();
  }
}

void RegisterFile::Adopt(FileSystem::Handle handle) noexcept {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  m_handle = handle;
}

RegisterFile::Way RegisterFile::ChooseWay(const std::filesystem::path& target,
                                          const Existing& existing) {
  // A backup that is a second name of the file (left by a save that stopped before its rename)
  // is no name the user gave it; any other second name would be split by a rename.
  if (existing.Status.LinkCount > 1 + m_backups.BackupNamesOf(target, existing.Status)) {
    return Way::InPlace;
  }
  // Whether the folder takes a new name, and a new file there can be given all the register
  // has, is tried on an empty file of its own: the new version itself gets them only once it
  // holds its bytes.
  NewVersion probe(m_fs, m_name);
  if (const int error = probe.Create(FolderOf(target), Utf8Of(target.filename()))) {
    if (RefusedAccess(error)) return Way::InPlace;
    Throw(error);
  }
  return probe.TakeAttributesOf(existing.Guard.Get()) == 0 ? Way::Rename : Way::InPlace;
}

RegisterFile::Rewritten RegisterFile::Rewrite(const Change& /*change*/, const Producer& produce,
                                              const Edit& edit) {
  const std::filesystem::path target = Resolve();

  // The file to be replaced, opened as writing it would be: a file that may not be written, or
  // is no plain file, is refused before anything is made.
  Existing existing(m_fs);
  bool madeHere = false;
  for (int attempt = 0;; ++attempt) {
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, handle, 0);
    if (error == 0) {
      existing.Guard.Reset(handle);
      break;
    }
    // Removed behind this program's back: made anew, empty and locked, as at a first write.
    if (error != NotFoundOsError() || attempt >= 3) Throw(error);
    FileSystem::Handle made = FileSystem::kNoHandle;
    const int makeError = m_fs.Open(target, FileSystem::OpenMode::CreateExclusive, made, 0666);
    if (makeError == AlreadyExistsOsError()) continue;
    if (makeError) Throw(makeError);
    HandleGuard guard(m_fs, made);
    if (m_fs.LockExclusive(made) == LockHeldElsewhereOsError()) throw RegisterBusy();
    Adopt(guard.Release());
    madeHere = true;
  }
  if (const int error = m_fs.GetStatus(existing.Guard.Get(), existing.Status)) Throw(error);
  if (!existing.Status.Regular) throw IoError(kIoAccessDenied, m_name);

  // A file put in place behind this program's back since the lock was taken is written over
  // only by the copy that holds its lock, and is kept as a backup first.
  FileSystem::Status held;
  if (m_handle == FileSystem::kNoHandle || m_fs.GetStatus(m_handle, held) != 0 ||
      !SameFile(held, existing.Status)) {
    if (m_fs.LockExclusive(existing.Guard.Get()) == LockHeldElsewhereOsError()) {
      throw RegisterBusy();
    }
    FileSystem::Handle again = FileSystem::kNoHandle;
    if (const int error = m_fs.Open(target, FileSystem::OpenMode::WriteOnly, again, 0)) {
      Throw(error);
    }
    Adopt(existing.Guard.Release());
    existing.Guard.Reset(again);
    madeHere = false;
  }
  RemoveLeftovers(m_fs, target);

  // What is written is counted, to be known afterwards. The producer writes whole records.
  std::uint64_t written = 0;
  const Producer counted = [&](const Sink& write) {
    produce([&](const void* data, std::size_t size) {
      write(data, size);
      written += size;
    });
  };

  Rewritten result;
  const bool unseen = !madeHere && !Seen(existing.Status);
  switch (ChooseWay(target, existing)) {
    case Way::Rename:
      WriteByRename(target, existing, counted, unseen, result);
      break;
    case Way::InPlace:
      WriteInPlace(target, existing, counted, unseen, result);
      break;
  }
  const std::uint64_t records = written / kEnterpriseRecordSize;
  if (m_handle != FileSystem::kNoHandle) {
    Remember(records, std::nullopt);
    // Other copies follow a removal by the log; anything else (a file they have not seen kept
    // aside first, a save of the whole list) they read anew.
    if (edit.RemovedIndex && !unseen) {
      Log(target, existing.Status, ChangeLog::Kind::Removed, *edit.RemovedIndex,
          edit.RemovedDigest);
    } else {
      Log(target, existing.Status, ChangeLog::Kind::Rewritten, 0, 0);
    }
  } else {
    m_known.reset();
  }
  return result;
}

void RegisterFile::WriteByRename(const std::filesystem::path& target, Existing& existing,
                                 const Producer& produce, bool keepBackup, Rewritten& result) {
  NewVersion next(m_fs, m_name);
  if (const int error = next.Create(FolderOf(target), Utf8Of(target.filename()))) Throw(error);
  std::optional<RegisterBackups::Kept> backup;
  try {
    produce([&](const void* data, std::size_t size) { next.Write(data, size); });
    next.Sync();
    if (keepBackup) backup = m_backups.KeepBackup(target, true);
    // Only now that it holds the whole register may others read it as they may the old file.
    if (const int error = next.TakeAttributesOf(existing.Guard.Get())) Throw(error);
    m_fs.Close(existing.Guard.Release());
    // The new file is locked before it takes the name, so that the name never gives a file
    // another copy could lock. Where an open file cannot be replaced, the old file's handle goes
    // for the rename; the new file keeps its handle and lock throughout.
    m_fs.LockExclusive(next.Handle());
    if (const int error = next.Replace(target, m_handle)) {
      if (error == HeldOpenElsewhereOsError()) throw RegisterBusy(kRegisterHeldOpenMessage);
      Throw(error);
    }
  } catch (...) {
    next.Discard();
    // A backup made stays: it holds the register as it still is, and the next save takes it
    // as its own. (Removing a second name of a file held open is put off on some Windows
    // systems until the file is closed, and such a backup would vanish at the next save.)
    // Where the old file's handle went for the rename, the change ends without it: the file is
    // as it was, and the next change opens it again.
    throw;
  }
  Adopt(next.Release());
  if (backup) result.UnseenKeptAs = backup->Path;
}

void RegisterFile::WriteInPlace(const std::filesystem::path& target, Existing& existing,
                                const Producer& produce, bool keepBackup, Rewritten& result) {
  if (keepBackup) result.UnseenKeptAs = m_backups.KeepBackup(target, false).Path;
  // The old bytes are on disk in the journal before the first of them changes, and each page's
  // digest before the page.
  const auto journal = m_journal.Begin(target, existing.Status);
  const FileSystem::Handle handle = existing.Guard.Get();
  try {
    std::uint64_t written = 0;
    if (const int error = m_fs.SetPosition(handle, 0)) Throw(error);
    produce([&](const void* data, std::size_t size) {
      m_journal.WriteThrough(*journal, handle, data, size);
      written += size;
    });
    m_journal.FinishWrites(*journal, handle);
    if (const int error = m_fs.Truncate(handle, written)) Throw(error);
    if (const int error = m_fs.Sync(handle)) Throw(error);
  } catch (...) {
    // The old bytes go back from the journal, so the file is as it was, and the journal goes;
    // failing that, the journal stays, and the next open puts them back.
    if (m_journal.Restore(*journal, handle)) {
      m_journal.End(*journal);
      if (m_known && m_handle != FileSystem::kNoHandle) {
        FileSystem::Status restored;
        if (m_fs.GetStatus(m_handle, restored) == 0 && SameFile(restored, m_known->Status)) {
          m_known->Status = restored;
        }
      }
    }
    throw;
  }
  // The rewrite is complete once the journal is gone.
  m_journal.End(*journal);
}

bool RegisterFile::TryAppend(const Change& /*change*/, const EnterpriseRecord* records,
                             std::size_t count) {
  if (!m_known || m_handle == FileSystem::kNoHandle || count == 0) return false;
  // The file the name gives now must be the one held open, and exactly the known records.
  std::filesystem::path target;
  FileSystem::Status named;
  FileSystem::Status held;
  if (m_fs.ResolveLinks(m_path, target) != 0 || m_fs.GetPathStatus(target, named) != 0 ||
      m_fs.GetStatus(m_handle, held) != 0 || !held.Regular || !SameFile(named, held) ||
      !Seen(held) || held.Size != m_known->Records * kEnterpriseRecordSize) {
    return false;
  }
  const std::uint64_t oldSize = held.Size;
  const Known old = *m_known;
  if (const int error = m_fs.SetPosition(m_handle, oldSize)) Throw(error);
  try {
    WriteFully(m_fs, m_handle, records, count * kEnterpriseRecordSize, m_name);
    if (const int error = m_fs.SyncData(m_handle)) Throw(error);
  } catch (...) {
    // Back to the old length, so the file is byte for byte as it was. Should that fail too, a
    // fragment may stay at the end: reads ignore it, and the next write is a whole new version.
    const bool cut = m_fs.Truncate(m_handle, oldSize) == 0 && m_fs.SyncData(m_handle) == 0;
    if (cut) {
      // The same bytes, but a new time of change: known again as it is now, and logged as
      // nothing appended, so that others need not read it anew.
      Remember(old.Records, old.Counter);
      if (m_known) m_known->Whole = old.Whole;
      Log(target, held, ChangeLog::Kind::Appended, 0, 0);
    } else {
      m_known.reset();
    }
    throw;
  }
  Remember(old.Records + count, old.Counter);
  Log(target, held, ChangeLog::Kind::Appended, count, 0);
  return true;
}
