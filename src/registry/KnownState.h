#pragma once
// What a copy knows of the register's file: which file in which state (its status: device, file
// number, size, time of change), how many whole records it held then, whether this copy holds
// all of them, and the change log's count then. One value, changed only through the transitions
// below, so that what it claims always holds together:
//   any ──────Unknown─────> unknown (a load begins; the file is gone; a change's state could not
//                            be had; the log's account did not hold for the records held)
//   unknown ──Caught──────> known whole (read whole, or caught up through the change log)
//   unknown ──OpenedInPart> known in part (a load that stopped: only an append may follow it)
//   known ────Appended────> the same, `count` records more, in the state the append left
//   known ────CutBack─────> the same records, in the state a failed append cut back left
//   known ────Rewritten───> known whole, the records this copy wrote
//   known ────Logged──────> the log's count, when the entry's state is the known one
//   known ────Restored────> the same, in the state a failed rewrite put back
//   known ────Caught──────> known whole (another copy's change taken in, or the file read anew)
// Only a known whole state is followed through the change log; a state known in part stays so
// until the file is read whole, and nothing may write the file anew from what is held meanwhile.

#include <cstdint>
#include <optional>

#include "domain/EnterpriseRecord.h"
#include "registry/ChangeLog.h"
#include "registry/FileHandles.h"
#include "registry/FileSystem.h"

class KnownState final {
 public:
  // Whether anything is known: the file was read whole, or opened by a load that stopped.
  bool Any() const noexcept { return m_known.has_value(); }
  // Whether the file is in the known state: the same file, size and time of change.
  bool Seen(const FileSystem::Status& status) const noexcept {
    return m_known && SameState(status, m_known->Status);
  }
  std::uint64_t Records() const noexcept { return m_known ? m_known->Records : 0; }
  // Whether the file ends with the known records, no fragment after them.
  bool EndsAtLastRecord() const noexcept {
    return m_known && m_known->Status.Size == m_known->Records * kEnterpriseRecordSize;
  }
  // Whether this copy holds every record of the known state, so that what other copies did to
  // it can be taken in change by change.
  bool Whole() const noexcept { return m_known && m_known->Whole; }
  // Where the change log's entries are followed from (Any() only).
  ChangeLog::Position Position() const { return {m_known->Status, m_known->Counter}; }

  void Unknown() noexcept { m_known.reset(); }
  // Read whole, or caught up: the file's whole records, the log at `counter` when known.
  void Caught(const FileSystem::Status& status, std::optional<std::uint64_t> counter) noexcept {
    m_known = Known{status, status.Size / kEnterpriseRecordSize, true, counter};
  }
  // A load that stopped part of the way: the file as it was opened, its records not all held.
  void OpenedInPart(const FileSystem::Status& status) noexcept {
    m_known = Known{status, status.Size / kEnterpriseRecordSize, false, std::nullopt};
  }
  // This copy appended `count` records; the file is now in state `now`. A file known only in
  // part stays so: what was appended to it says nothing of the rest.
  void Appended(const FileSystem::Status& now, std::uint64_t count) noexcept {
    if (!m_known) return;
    m_known->Status = now;
    m_known->Records += count;
  }
  // An append that failed was cut back: the same bytes, but a new time of change.
  void CutBack(const FileSystem::Status& now) noexcept { Appended(now, 0); }
  // This copy wrote the file anew: `records` records, in state `now`; the log's count is known
  // once the change is logged.
  void Rewritten(const FileSystem::Status& now, std::uint64_t records) noexcept {
    m_known = Known{now, records, true, std::nullopt};
  }
  // The change just made was logged as count `counter` (none: the log could not be written),
  // leaving the file in state `after`. Known only when the entry follows on from the known
  // state: a gap leaves it unknown.
  void Logged(const FileSystem::Status& after, std::optional<std::uint64_t> counter) noexcept {
    if (Seen(after)) m_known->Counter = counter;
  }
  // A rewrite that failed put the old bytes back: the same file, records and count, in the
  // state `restored`.
  void Restored(const FileSystem::Status& restored) noexcept {
    if (m_known && SameFile(restored, m_known->Status)) m_known->Status = restored;
  }

  // The same file in the same state: the same size and time of change.
  static bool SameState(const FileSystem::Status& a, const FileSystem::Status& b) noexcept {
    return SameFile(a, b) && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
  }

 private:
  struct Known {
    FileSystem::Status Status;
    std::uint64_t Records = 0;
    bool Whole = true;
    std::optional<std::uint64_t> Counter;
  };
  std::optional<Known> m_known;
};
