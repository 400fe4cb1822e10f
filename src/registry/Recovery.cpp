#include "registry/Recovery.h"

#include <algorithm>
#include <utility>

#include "registry/IoError.h"
#include "registry/Leftovers.h"
#include "registry/SiblingNames.h"

namespace {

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

void Say(std::string& notice, std::string text) {
  if (!notice.empty()) notice += ' ';
  notice += text;
}

}  // namespace

struct Recovery::Found {
  Found(FileSystem& fs, std::filesystem::path name, const FileSystem::Status& entry)
      : Name(std::move(name)),
        Entry(entry),
        Own(OwnSibling(entry)),
        Log(fs, FileSystem::kNoHandle) {}
  std::filesystem::path Name;
  FileSystem::Status Entry;
  bool Own;
  HandleGuard Log;
  std::optional<JournalHeader> Header;
  std::uint64_t HeaderLength = 0;
};

Recovery::Recovery(FileSystem& fs, std::string errorName, RegisterBackups& backups,
                   Journal& journal)
    : m_fs(fs), m_errorName(std::move(errorName)), m_backups(backups), m_journal(journal) {}

Recovery::Outcome Recovery::RollBack(const std::filesystem::path& target, FileSystem::Handle handle,
                                     const FileSystem::Status& status, bool starting) {
  Outcome outcome;
  m_considered.clear();
  // What killed saves left goes at the start, however the path is spelled now (and before each
  // save): not at every change, so that a folder full of others' names slows no change.
  if (starting) RemoveLeftovers(m_fs, target);
  const Register file{target, handle, status, starting};
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(m_fs, place, false)) continue;
    const std::string own = JournalName(place.Base);
    Consider(place.Folder / PathOfUtf8(own), true, file, outcome);
    // A private folder is this user's alone: a journal there made under another name of this
    // file (a folder since renamed, a second name) is found as well.
    if (place.Private && !outcome.Refusal) {
      const auto other = [&](const std::string& name) {
        return name != own && IsJournalName(name);
      };
      for (const auto& name : NamesIn(m_fs, place.Folder, other)) {
        Consider(place.Folder / PathOfUtf8(name), false, file, outcome);
      }
    }
    if (outcome.Refusal) break;
  }
  return outcome;
}

void Recovery::Consider(const std::filesystem::path& name, bool exactName, const Register& file,
                        Outcome& outcome) {
  FileSystem::Status entry;
  if (m_fs.GetEntryStatus(name, entry) != 0) return;
  DropTemporaryName(name, entry);
  if (SeenBefore(entry)) return;
  Found found(m_fs, name, entry);
  // Whatever can be read of it tells whether it is a journal of this file at all.
  Read(found);
  // Of the names in a private folder only this register's own is judged; the others are journals
  // of other registers, unless one is this file's by its bytes (below).
  if (!exactName && (!found.Own || !found.Header)) return;
  // The identity a journal holds is the file's as the system that made it reported it: another
  // system (the Linux and the Windows build on one folder, two clients of one share) or another
  // drive letter under wine reports another. A journal that names another file is still this
  // one's when the file is exactly as its interrupted rewrite left it; then it is applied, and
  // takes this file's identity. One that matches neither is never passed over in silence at the
  // register's own journal name: the register stays read-only, naming it. (Another user's is
  // refused below whatever file it names.)
  bool byBytes = false;
  if (found.Own && found.Header && !found.Header->Names(file.Status)) {
    if (!ThisFileByBytes(found, exactName, file)) {
      // A restored journal waits only for its notice, which the copy that restored it gives.
      if (!exactName || found.Header->Stage == JournalHeader::State::Restored) return;
      outcome.Refusal = WithPath(kJournalOfAnotherFileMessage, name);
      return;
    }
    byBytes = true;
  }
  if (auto refusal = Refusal(found)) {
    outcome.Refusal = std::move(refusal);
    return;
  }
  std::string keptAs = found.Header->KeptAs;
  if (found.Header->Stage == JournalHeader::State::Rewriting) {
    auto applied = Apply(found, byBytes, file, outcome);
    if (!applied) return;
    keptAs = std::move(*applied);
    if (!file.Starting) {
      // Another copy's change: its user is told when that copy starts again, so the journal
      // stays, marked restored, until then.
      Say(outcome.Notice, keptAs.empty()
                              ? std::string(kRewriteElsewhereUndoneMessage)
                              : WithPath(kRewriteElsewhereUndoneChangedKeptMessage, keptAs));
      return;
    }
  }
  // A copy that has been running since before the rewrite was undone made no change of it; a
  // copy starting may have (killed last time), and only a journal of this user's own gets here.
  if (!file.Starting) return;
  // Told once to this user, and again at every start until the user has read it.
  const auto told = [&](const Restored& restored) { return restored.Name == name; };
  if (std::any_of(m_restored.begin(), m_restored.end(), told)) return;
  Say(outcome.Notice, keptAs.empty() ? std::string(kRewriteUndoneMessage)
                                     : WithPath(kRewriteUndoneChangedKeptMessage, keptAs));
  m_restored.push_back({name, file.Status});
}

bool Recovery::SeenBefore(const FileSystem::Status& entry) {
  // One journal may be reached under two names: where names are the same in any letter case,
  // the exact name of another spelling of the register's path is the name the journal has.
  if (!entry.Regular || entry.Link) return false;
  for (const auto& seen : m_considered) {
    if (SameFile(seen, entry)) return true;
  }
  m_considered.push_back(entry);
  return false;
}

void Recovery::Read(Found& found) {
  if (!found.Entry.Regular || found.Entry.Link) return;
  FileSystem::Handle opened = FileSystem::kNoHandle;
  const auto mode = found.Own ? FileSystem::OpenMode::ReadWrite : FileSystem::OpenMode::ReadOnly;
  if (m_fs.Open(found.Name, mode, opened, 0) != 0) return;
  found.Log.Reset(opened);
  FileSystem::Status openedStatus;
  if (m_fs.GetStatus(opened, openedStatus) == 0 && SameFile(openedStatus, found.Entry)) {
    found.Header = JournalHeader::Read(m_fs, opened, found.HeaderLength);
  }
}

bool Recovery::ThisFileByBytes(const Found& found, bool exactName, const Register& file) {
  const JournalHeader& header = *found.Header;
  if (header.Stage != JournalHeader::State::Rewriting ||
      !(exactName || SameFileName(header.RegisterPath, file.Target))) {
    return false;
  }
  const Journal::Checked check =
      m_journal.AsLeft(found.Log.Get(), found.HeaderLength, header, file.Handle);
  // A file shorter than the old bytes matches a journal of no new page (one killed before its
  // first) by any prefix of them, an empty file by none at all: no proof of being its file.
  return check.Result == Journal::Check::Left &&
         (check.End > 0 || file.Status.Size >= header.OldSize);
}

std::optional<std::string> Recovery::Refusal(const Found& found) {
  if (!found.Own) {
    // Another user's journal, or a name someone else may have made or may change: never
    // applied, and never passed over in silence.
    const FileSystem::Status& entry = found.Entry;
    return entry.Regular && !entry.Link && entry.LinkCount == 1
               ? std::string(kJournalOfAnotherUserMessage)
               : WithPath(kJournalNotAppliedMessage, found.Name);
  }
  if (!found.Header) return WithPath(kJournalNotAppliedMessage, found.Name);
  return std::nullopt;
}

std::optional<std::string> Recovery::Apply(Found& found, bool byBytes, const Register& file,
                                           Outcome& outcome) {
  JournalHeader& header = *found.Header;
  std::string keptAs = header.KeptAs;
  Journal::Checked check =
      m_journal.AsLeft(found.Log.Get(), found.HeaderLength, header, file.Handle);
  if (check.Result == Journal::Check::Malformed) {
    outcome.Refusal = WithPath(kJournalNotAppliedMessage, found.Name);
    return std::nullopt;
  }
  FileSystem::Status now;
  if (const int error = m_fs.GetStatus(file.Handle, now)) ThrowOsError(error, m_errorName);
  if (check.Result == Journal::Check::Changed) {
    // Written after the interruption (through another name, or copied over it): kept before
    // anything is put back, and the user told where.
    try {
      keptAs = Utf8Of(m_backups.KeepBackup(file.Target, false).Path);
    } catch (const IoError&) {
      outcome.Refusal = WithPath(kJournalKeptMessage, found.Name);
      return std::nullopt;
    }
    check.End = std::max(now.Size, header.OldSize);
  }
  m_journal.PutBack(found.Log.Get(), found.HeaderLength, header, file.Handle, now.Size, check.End);
  if (byBytes) {
    header.Device = file.Status.Device;
    header.FileNumber = file.Status.FileNumber;
  }
  m_journal.MarkRestored(found.Log.Get(), header, keptAs);
  return keptAs;
}

void Recovery::DropTemporaryName(const std::filesystem::path& name, FileSystem::Status& entry) {
  if (entry.LinkCount != 2 || !entry.Regular || entry.Link || entry.Owner != CurrentUserId()) {
    return;
  }
  const std::string base = BaseOfJournalName(Utf8Of(name.filename()));
  const std::filesystem::path folder = FolderOf(name);
  const auto temporary = [&](const std::string& other) { return IsTemporaryName(other, base); };
  for (const auto& other : NamesIn(m_fs, folder, temporary)) {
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

void Recovery::NoticeShown() noexcept {
  for (const auto& [name, restoredFor] : std::exchange(m_restored, {})) {
    FileSystem::Status entry;
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (m_fs.GetEntryStatus(name, entry) != 0 || !OwnSibling(entry) ||
        m_fs.Open(name, FileSystem::OpenMode::ReadOnly, handle, 0) != 0) {
      continue;
    }
    HandleGuard guard(m_fs, handle);
    std::uint64_t length = 0;
    const auto header = JournalHeader::Read(m_fs, handle, length);
    // Only the restored journal of this file: one that took its name since stays.
    if (header && header->Stage == JournalHeader::State::Restored && header->Names(restoredFor)) {
      m_fs.Remove(name);
      m_fs.SyncFolder(FolderOf(name));
    }
  }
}
