#include "registry/CatchUp.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a of the digest's eight bytes, little-endian, after `hash`.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t digest) noexcept {
  for (int i = 0; i < 8; ++i) {
    hash ^= (digest >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
  return hash;
}

// Where the item that is `index`-th of those still there was among all of them, the places
// removed (oldest first) being given in order.
template <typename Places, typename PlaceOf>
std::uint64_t PlaceAmongAll(std::uint64_t index, const Places& removed, PlaceOf placeOf) {
  for (const auto& gone : removed) {
    if (placeOf(gone) > index) break;
    ++index;
  }
  return index;
}

// Takes a removal into the plan: of a known record, or of one that came since. Answers false
// when it names no record there is.
bool TakeRemoval(CatchUpPlan& plan, std::vector<std::uint64_t>& removedKnown,
                 const ChangeLog::Entry& entry) {
  const std::uint64_t index = entry.Argument;
  if (index < plan.Kept) {
    const std::uint64_t place =
        PlaceAmongAll(index, removedKnown, [](std::uint64_t gone) { return gone; });
    removedKnown.insert(std::upper_bound(removedKnown.begin(), removedKnown.end(), place), place);
    plan.Removed.push_back({index, place, entry.Digest});
    --plan.Kept;
    return true;
  }
  std::uint64_t at = index - plan.Kept;
  for (CatchUpPlan::Run& run : plan.Runs) {
    const std::uint64_t there = run.Count - run.Removed.size();
    if (at >= there) {
      at -= there;
      continue;
    }
    const std::uint64_t place =
        PlaceAmongAll(at, run.Removed, [](const auto& gone) { return gone.first; });
    const auto before = std::find_if(run.Removed.begin(), run.Removed.end(),
                                     [place](const auto& gone) { return gone.first > place; });
    run.Removed.insert(before, {place, entry.Digest});
    --plan.Came;
    return true;
  }
  return false;
}

// For each gap removals left among the known records, the first known record after it that
// stays, and where it is in the file now.
std::vector<CatchUpPlan::Check> ChecksFor(const std::vector<std::uint64_t>& removed,
                                          std::uint64_t records) {
  std::vector<CatchUpPlan::Check> checks;
  for (std::size_t i = 0; i < removed.size(); ++i) {
    const std::uint64_t next = removed[i] + 1;
    if (i + 1 < removed.size() && removed[i + 1] == next) continue;  // the gap goes on
    if (next < records) checks.push_back({next, next - (i + 1)});
  }
  return checks;
}

}  // namespace

std::uint64_t AppendedDigest(const EnterpriseRecord* records, std::size_t count) noexcept {
  std::uint64_t hash = kFnvOffset;
  for (std::size_t i = 0; i < count; ++i) hash = Mix(hash, RecordDigest(records[i]));
  return hash;
}

std::uint64_t DigestOfDigests(const std::vector<std::uint64_t>& digests) noexcept {
  std::uint64_t hash = kFnvOffset;
  for (const std::uint64_t digest : digests) hash = Mix(hash, digest);
  return hash;
}

CatchUpPlan PlanCatchUp(const std::vector<ChangeLog::Entry>& entries, const KnownState& known,
                        const FileSystem::Status& now) {
  if (!known.Whole() || !known.EndsAtLastRecord()) return {};
  const auto chain = ChangeLog::Chain(entries, known.Position(), now);
  if (!chain) return {};
  const std::uint64_t records = now.Size / kEnterpriseRecordSize;
  CatchUpPlan plan;
  plan.Kept = known.Records();
  // The known records removed, by their places before any removal, in order.
  std::vector<std::uint64_t> removedKnown;
  for (const ChangeLog::Entry& entry : *chain) {
    switch (entry.What) {
      case ChangeLog::Kind::Appended:
        // More than the file holds: no entry of this program's.
        if (entry.Argument > records) return {};
        plan.Runs.push_back({entry.Digest, entry.Argument, {}});
        plan.Came += entry.Argument;
        break;
      case ChangeLog::Kind::Removed:
        if (!TakeRemoval(plan, removedKnown, entry)) return {};
        break;
      case ChangeLog::Kind::Rewritten:
      default:
        return {};
    }
  }
  if (plan.Kept + plan.Came != records) return {};
  plan.Checks = ChecksFor(removedKnown, known.Records());
  plan.ReadAnew = false;
  return plan;
}

bool CameAsLogged(const CatchUpPlan& plan, const std::vector<std::uint64_t>& came) {
  if (came.size() != plan.Came) return false;
  std::size_t next = 0;
  for (const CatchUpPlan::Run& run : plan.Runs) {
    std::uint64_t hash = kFnvOffset;
    auto removed = run.Removed.begin();
    for (std::uint64_t place = 0; place < run.Count; ++place) {
      if (removed != run.Removed.end() && removed->first == place) {
        hash = Mix(hash, (removed++)->second);
      } else {
        if (next == came.size()) return false;
        hash = Mix(hash, came[next++]);
      }
    }
    if (hash != run.Digest) return false;
  }
  return next == came.size();
}
