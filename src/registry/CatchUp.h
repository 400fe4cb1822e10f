#pragma once
// What a copy that knew the register in one state must do to hold it as it is now, worked out
// from the change log's entries alone, without the file: read it anew whole, or take in what
// other copies did, which is known records removed (each with the digest of the record) and
// records that came after the known ones. The file is then asked only for what the plan names:
// the records that came, and the records that must now sit where a removal left a gap.
//
// An entry is believed only when the file agrees with it where it points:
//   - a removal of a known record: the record the copy holds after it (the first known record
//     that stays) must be the one the file now has at that place (Checks); the removed record's
//     digest must be that of the record the copy holds there;
//   - an addition: the digest of the records it appended (AppendedDigest) must be that of the
//     records the file now has there, with any of them removed since put back where they were
//     from the removal's digest (CameAsLogged).
// Whatever fails is read anew whole, as a change of another program's would be.

#include <cstdint>
#include <utility>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "registry/ChangeLog.h"
#include "registry/KnownState.h"

// The digest of records appended at once, for an Appended entry: the digests of the records
// (RecordDigest) in order, digested in turn.
std::uint64_t AppendedDigest(const EnterpriseRecord* records, std::size_t count) noexcept;
// The same from the records' digests.
std::uint64_t DigestOfDigests(const std::vector<std::uint64_t>& digests) noexcept;

struct CatchUpPlan {
  // A known record removed: its index among the records held, counted after the removals before
  // it (so that rows can leave one by one), its place among them before any removal, and the
  // digest the log gives it.
  struct Removal {
    std::uint64_t Index = 0;
    std::uint64_t Place = 0;
    std::uint64_t Digest = 0;
  };
  // The known record at Known (counted before any removal) must be the file's record at At.
  struct Check {
    std::uint64_t Known = 0;
    std::uint64_t At = 0;
  };
  // Records one entry appended: how many, the entry's digest of them, and those of them removed
  // since (by their place in the run, oldest first, with the digest the removal gives).
  struct Run {
    std::uint64_t Digest = 0;
    std::uint64_t Count = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Removed;  // place, digest; by place
  };

  // Nothing in the log accounts for the file as it is: it is read anew whole.
  bool ReadAnew = true;
  std::vector<Removal> Removed;
  // Known records still there; the records that came follow them in the file.
  std::uint64_t Kept = 0;
  std::uint64_t Came = 0;
  std::vector<Check> Checks;
  std::vector<Run> Runs;
};

// The plan from the log's entries (oldest first), what the copy knew and the file's state now.
// Only a copy that holds every known record, the file ending at the last of them, follows the
// log; any other reads anew.
CatchUpPlan PlanCatchUp(const std::vector<ChangeLog::Entry>& entries, const KnownState& known,
                        const FileSystem::Status& now);

// Whether the records that came (their RecordDigests, in file order) are the ones the log says
// were appended, once those removed since are put back in their places.
bool CameAsLogged(const CatchUpPlan& plan, const std::vector<std::uint64_t>& came);
