#include "registry/RegisterFile.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/Leftovers.h"
#include "registry/LockError.h"
#include "registry/NewVersion.h"

RegisterFile::RegisterFile(FileSystem& fs, std::filesystem::path path)
    : m_fs(fs),
      m_path(std::move(path)),
      m_name(Utf8Of(m_path)),
      m_backups(fs, m_name),
      m_journal(fs, m_name),
      m_recovery(fs, m_name, m_backups, m_journal),
      m_log(fs),
      m_lock(fs) {}

RegisterFile::~RegisterFile() = default;

void RegisterFile::Throw(int osError) const { ThrowOsError(osError, m_name); }

void RegisterFile::Throw(const LockError& error) const { ThrowLockError(error, m_name); }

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

const std::string& RegisterFile::ReadOnlyReason() const noexcept {
  static const std::string mayNotWrite = kRegisterReadOnlyMessage;
  return m_refusal ? *m_refusal : mayNotWrite;
}

namespace {

// Two notices for the user, one after the other.
std::string Joined(std::string first, const std::string& second) {
  if (!first.empty() && !second.empty()) first += ' ';
  return first + second;
}

}  // namespace

RegisterFile::Read RegisterFile::Load(const Reader& reader) {
  m_known.Unknown();
  m_looked.reset();
  m_starting = true;
  std::optional<FileSystem::Status> opened;
  try {
    return ReadNow(reader, &opened);
  } catch (...) {
    // Stopped part of the way (a read failed, memory ran out): the file is known as it was
    // opened, all but its last record, so that only an addition to that very file is appended.
    if (opened) m_known.OpenedInPart(*opened);
    throw;
  }
}

RegisterFile::Read RegisterFile::Follow(const Reader& reader) {
  FileSystem::Status status;
  if (const int error = m_fs.GetPathStatus(m_path, status)) {
    // No file any more (removed, or not made yet): the register is empty, as at a start without
    // one. Any other failure to look is tried again next time.
    if (error != NotFoundOsError() || !m_known.Any()) return {};
    m_known.Unknown();
    m_looked.reset();
    if (reader.Restart) reader.Restart(0);
    Read gone;
    gone.Outcome = Caught::Removed;
    return gone;
  }
  // Unchanged since this copy read it: nothing half done to keep out of sight.
  if (m_known.Seen(status)) m_changingElsewhere = false;
  // While a journal refuses changes, whether it is gone is looked at every time; so is the file
  // until a copy that started has had its lock once, to be told of a change of its undone.
  if (!m_refusal && !m_starting &&
      (m_known.Seen(status) || (m_looked && KnownState::SameState(status, *m_looked)))) {
    return {};
  }
  m_looked = status;
  Read read = ReadNow(reader);
  // Read while it changed: looked at again next time.
  if (read.Outcome == Caught::Unchanged && !m_known.Seen(status)) m_looked.reset();
  return read;
}

std::string RegisterFile::Recover(const std::filesystem::path& target, FileSystem::Handle handle,
                                  FileSystem::Status& status) {
  const bool starting = std::exchange(m_starting, false);
  const Recovery::Outcome recovery = m_recovery.RollBack(target, handle, status, starting);
  m_refusal = recovery.Refusal;
  if (!recovery.Notice.empty()) {
    if (const int error = m_fs.GetStatus(handle, status)) {
      m_unsaid = Joined(std::move(m_unsaid), recovery.Notice);
      Throw(error);
    }
  }
  return recovery.Notice;
}

RegisterFile::Read RegisterFile::ReadNow(const Reader& reader,
                                         std::optional<FileSystem::Status>* opened, bool anew) {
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
  // A copy that may not write the register made no change of it to be told of.
  if (!mayWrite) m_starting = false;
  Read read;
  // A rewrite interrupted by a kill is rolled back by the copy that takes the lock next; a copy
  // that reads never waits for it: while another copy holds it, the file is read as it is, and
  // what a journal was found to refuse stays refused.
  const bool locked = mayWrite && m_lock.TryAt(handle);
  if (locked) read.Notice = Recover(target, handle, status);
  m_changingElsewhere = false;
  if (!locked && m_known.Any() && m_lock.HeldByCopy(handle)) {
    // Another copy in the middle of a change (a file rewritten in place is half old, half new
    // meanwhile): what is known stays until it is done.
    m_changingElsewhere = true;
    return read;
  }
  // A rewrite interrupted by another user, whose journal this copy may not apply, left the file
  // torn: what is known stays until that user's copy puts it back.
  if (m_refusal && m_known.Any()) return read;
  if (opened) *opened = status;
  try {
    Read caught = CatchUp(target, handle, status, reader, locked, anew);
    caught.Notice = Joined(std::move(read.Notice), caught.Notice);
    return caught;
  } catch (...) {
    m_unsaid = Joined(std::move(m_unsaid), read.Notice);
    throw;
  }
}

RegisterFile::Read RegisterFile::CatchUp(const std::filesystem::path& target,
                                         FileSystem::Handle handle,
                                         const FileSystem::Status& status, const Reader& reader,
                                         bool locked, bool anew) {
  Read read;
  if (!anew && m_known.Seen(status)) return read;
  const ChangeLog::Reading log = m_log.Read(target, status);
  // A log not to be trusted is said once a run: it changes nothing the user can do.
  if (log.Distrusted && !std::exchange(m_distrustTold, true)) {
    m_unsaid = Joined(std::move(m_unsaid), ChangeLog::NoticeOf(target, *log.Distrusted));
  }
  const auto& entries = log.Entries;
  if (entries && !anew) read.Plan = PlanCatchUp(*entries, m_known, status);
  if (!read.Plan.ReadAnew && !ReadPlanned(handle, read, reader)) read.Plan = CatchUpPlan{};
  if (read.Plan.ReadAnew) {
    // Nothing tells what changed: the file is read anew whole. Records the same as before prove
    // nothing, as a rewrite may leave them where they were.
    read.Checked.clear();
    const std::uint64_t records = status.Size / kEnterpriseRecordSize;
    if (reader.Restart) reader.Restart(records);
    if (!ReadRecords(handle, 0, records, reader)) {
      // The file shrank while it was read: another copy rewrote it, or a failed append was cut
      // back. Without the lock that is read again later; under it, it is an error.
      if (!locked) return {};
      throw IoError(kIoReadBeyondEnd, m_name);
    }
    read.Outcome = Caught::Reloaded;
  } else {
    read.Outcome = read.Plan.Removed.empty() ? Caught::Appended : Caught::Updated;
  }
  const std::optional<std::uint64_t> counter =
      entries ? ChangeLog::CounterAt(*entries, status) : std::nullopt;
  if (!locked) {
    // A read without the lock counts only when the file did not change during it.
    FileSystem::Status after;
    if (m_fs.GetStatus(handle, after) != 0 || !KnownState::SameState(after, status)) return {};
  }
  m_known.Caught(status, counter);
  return read;
}

bool RegisterFile::ReadPlanned(FileSystem::Handle handle, Read& read, const Reader& reader) {
  const CatchUpPlan& plan = read.Plan;
  // Where a removal left a gap, the record after it: read first, as it costs one record.
  Reader checked;
  checked.Take = [&read](const EnterpriseRecord* records, std::size_t count) {
    read.Checked.insert(read.Checked.end(), records, records + count);
  };
  for (const CatchUpPlan::Check& check : plan.Checks) {
    if (!ReadRecords(handle, check.At, check.At + 1, checked)) return false;
  }
  std::vector<std::uint64_t> came;
  return ReadRecords(handle, plan.Kept, plan.Kept + plan.Came, reader, &came) &&
         CameAsLogged(plan, came);
}

bool RegisterFile::ReadRecords(FileSystem::Handle handle, std::uint64_t from, std::uint64_t to,
                               const Reader& reader, std::vector<std::uint64_t>* digests) {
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
    if (digests) {
      for (std::size_t i = 0; i < count; ++i) digests->push_back(RecordDigest(buffer[i]));
    }
    if (count > 0 && reader.Take) reader.Take(buffer.get(), count);
    at += count;
    if (!whole) return false;
  }
  return true;
}

RegisterFile::Read RegisterFile::ReadAnew(const Reader& reader) {
  // Whatever comes of it, the records held are not to be followed from the state known.
  m_known.Unknown();
  m_looked.reset();
  if (!m_lock.Held()) return ReadNow(reader, nullptr, true);
  FileSystem::Status status;
  if (const int error = m_fs.GetStatus(m_lock.Handle(), status)) Throw(error);
  return CatchUp(m_heldTarget, m_lock.Handle(), status, reader, true, true);
}

std::optional<FileSystem::Status> RegisterFile::HeldState() noexcept {
  FileSystem::Status status;
  if (!m_lock.Held() || m_fs.GetStatus(m_lock.Handle(), status) != 0) return std::nullopt;
  return status;
}

void RegisterFile::Log(const std::filesystem::path& target, const FileSystem::Status& before,
                       const FileSystem::Status& after, ChangeLog::Kind what,
                       std::uint64_t argument, std::uint64_t digest) noexcept {
  ChangeLog::Entry entry;
  entry.What = what;
  entry.Argument = argument;
  entry.Digest = digest;
  entry.Before = before;
  entry.After = after;
  m_known.Logged(after, m_log.Add(target, m_lock.Handle(), entry));
}

RegisterFile::Change RegisterFile::BeginChange(const Reader& reader) {
  RegisterLock::Taken taken =
      m_lock.Acquire(m_path, RegisterLock::Clock::now() + m_lockWait, m_waitTicker);
  if (taken.Error.What == LockError::Kind::ReadOnly) m_mayNotWrite = true;
  Throw(taken.Error);
  m_mayNotWrite = false;
  m_heldTarget = taken.Target;
  Change change(*this);
  std::string notice = Recover(taken.Target, m_lock.Handle(), taken.Status);
  try {
    // A journal this user may not apply: nothing is changed while it is there (the lock goes
    // with the change), and the file is followed as it is.
    if (m_refusal) throw RegisterReadOnly(*m_refusal);
    change.Found = CatchUp(taken.Target, m_lock.Handle(), taken.Status, reader, true);
    change.Found.Notice = Joined(std::move(notice), change.Found.Notice);
  } catch (...) {
    m_unsaid = Joined(std::move(m_unsaid), notice);
    throw;
  }
  m_looked.reset();
  return change;
}

void RegisterFile::EndChange() noexcept { m_lock.Release(); }

RegisterFile::Way RegisterFile::ChooseWay(const std::filesystem::path& target,
                                          const RegisterLock::Writable& existing) {
  // A backup that is a second name of the file (left by a save that stopped before its rename)
  // is no name the user gave it; any other second name would be split by a rename.
  if (existing.Status.LinkCount > 1 + m_backups.BackupNamesOf(target, existing.Status)) {
    return Way::InPlace;
  }
  // Whether the folder takes a new name, and a new file there can be given all the register
  // has, is tried on an empty file of its own: the new version itself gets them only once it
  // holds its bytes.
  NewVersion probe(m_fs);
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
  // is no plain file, is refused before anything is made. A file put in place behind this
  // program's back since the lock was taken is kept as a backup first.
  RegisterLock::Writable existing(m_fs);
  Throw(m_lock.OpenForRewrite(target, existing));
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
  const bool unseen = !existing.MadeHere && !m_known.Seen(existing.Status);
  switch (ChooseWay(target, existing)) {
    case Way::Rename:
      WriteByRename(target, existing, counted, unseen, result);
      break;
    case Way::InPlace:
      WriteInPlace(target, existing, counted, unseen, result);
      break;
  }
  const std::optional<FileSystem::Status> now = HeldState();
  if (!now) {
    m_known.Unknown();
    return result;
  }
  m_known.Rewritten(*now, written / kEnterpriseRecordSize);
  // Other copies follow a removal by the log; anything else (a file they have not seen kept
  // aside first, a save of the whole list) they read anew.
  if (edit.RemovedIndex && !unseen) {
    Log(target, existing.Status, *now, ChangeLog::Kind::Removed, *edit.RemovedIndex,
        edit.RemovedDigest);
  } else {
    Log(target, existing.Status, *now, ChangeLog::Kind::Rewritten, 0, 0);
  }
  return result;
}

void RegisterFile::WriteByRename(const std::filesystem::path& target,
                                 RegisterLock::Writable& existing, const Producer& produce,
                                 bool keepBackup, Rewritten& result) {
  NewVersion next(m_fs);
  if (const int error = next.Create(FolderOf(target), Utf8Of(target.filename()))) Throw(error);
  std::optional<RegisterBackups::Kept> backup;
  try {
    produce([&](const void* data, std::size_t size) {
      if (const int error = next.Write(data, size)) Throw(error);
    });
    if (const int error = next.Sync()) Throw(error);
    if (keepBackup) backup = m_backups.KeepBackup(target, true);
    // Only now that it holds the whole register may others read it as they may the old file.
    if (const int error = next.TakeAttributesOf(existing.Guard.Get())) Throw(error);
    // Not the old file's last handle: the lock closes that once it has let go (slow when large).
    m_fs.Close(existing.Guard.Release());
    const LockError error = m_lock.HandOver(next, target);
    if (error.What == LockError::Kind::System && error.OsError == HeldOpenElsewhereOsError()) {
      throw RegisterBusy(kRegisterHeldOpenMessage);
    }
    Throw(error);
  } catch (...) {
    next.Discard();
    // A backup made stays: it holds the register as it still is, and the next save takes it
    // as its own. (Removing a second name of a file held open is put off on some Windows
    // systems until the file is closed, and such a backup would vanish at the next save.)
    // Where the old file's handle went for the rename, the change ends without it: the file is
    // as it was, and the next change opens it again.
    throw;
  }
  if (backup) result.UnseenKeptAs = backup->Path;
}

void RegisterFile::WriteInPlace(const std::filesystem::path& target,
                                RegisterLock::Writable& existing, const Producer& produce,
                                bool keepBackup, Rewritten& result) {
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
    PutBack(*journal, handle);
    throw;
  }
  // The rewrite is complete once the journal is gone.
  m_journal.End(*journal);
}

bool RegisterFile::TryAppend(const Change& /*change*/, const EnterpriseRecord* records,
                             std::size_t count) {
  std::filesystem::path target;
  const std::optional<FileSystem::Status> known = count > 0 ? HeldAsKnown(target) : std::nullopt;
  if (!known) return false;
  const FileSystem::Status& held = *known;
  const FileSystem::Handle handle = m_lock.Handle();
  if (const int error = m_fs.SetPosition(handle, held.Size)) Throw(error);
  try {
    WriteFully(m_fs, handle, records, count * kEnterpriseRecordSize, m_name);
    if (const int error = m_fs.SyncData(handle)) Throw(error);
  } catch (...) {
    // Back to the old length, so the file is byte for byte as it was. Should that fail too, a
    // fragment may stay at the end: reads ignore it, and the next write is a whole new version.
    const bool cut = m_fs.Truncate(handle, held.Size) == 0 && m_fs.SyncData(handle) == 0;
    const std::optional<FileSystem::Status> now = cut ? HeldState() : std::nullopt;
    if (now) {
      // The same bytes, but a new time of change: known again as it is now, and logged as
      // nothing appended, so that others need not read it anew.
      m_known.CutBack(*now);
      Log(target, held, *now, ChangeLog::Kind::Appended, 0, AppendedDigest(records, 0));
    } else {
      m_known.Unknown();
    }
    throw;
  }
  const std::optional<FileSystem::Status> now = HeldState();
  if (!now) {
    m_known.Unknown();
    return true;
  }
  m_known.Appended(*now, count);
  Log(target, held, *now, ChangeLog::Kind::Appended, count, AppendedDigest(records, count));
  return true;
}
