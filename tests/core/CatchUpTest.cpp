// Catching up with the change log, worked out without the file: which rows leave, which records
// come, which records of the file must agree with the log first, and when nothing but a whole
// read will do.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registry/CatchUp.h"
#include "support/TestFiles.h"

namespace {

using Kind = ChangeLog::Kind;

struct Step {
  Kind What;
  std::uint64_t Argument;
};

FileSystem::Status StateOf(std::uint64_t records, std::int64_t time) {
  FileSystem::Status state;
  state.Regular = true;
  state.Device = 1;
  state.FileNumber = 7;
  state.Size = records * kEnterpriseRecordSize;
  state.ModifiedNs = time;
  return state;
}

// The log of the steps taken one after another from `known` records: each entry leads from the
// state the one before left, and the removals carry their index as their digest.
struct Log {
  std::vector<ChangeLog::Entry> Entries;
  FileSystem::Status Now;
};
Log LogOf(std::uint64_t known, const std::vector<Step>& steps) {
  Log log;
  std::uint64_t records = known;
  log.Now = StateOf(records, 0);
  for (const Step& step : steps) {
    ChangeLog::Entry entry;
    entry.Counter = log.Entries.size() + 1;
    entry.What = step.What;
    entry.Argument = step.Argument;
    entry.Digest = step.Argument;
    entry.Before = log.Now;
    if (step.What == Kind::Appended) records += step.Argument;
    if (step.What == Kind::Removed && records > 0) --records;
    log.Now = StateOf(records, static_cast<std::int64_t>(entry.Counter));
    entry.After = log.Now;
    log.Entries.push_back(entry);
  }
  return log;
}

KnownState Whole(std::uint64_t records) {
  KnownState known;
  known.Caught(StateOf(records, 0), std::nullopt);
  return known;
}

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

}  // namespace

// What the log's entries come to: the rows that leave (by their index as they leave, and by
// their place before any left), the records that came, and for every gap a removal left the
// known record that must now be in the file at that place; a log that does not account for the
// file is read anew.
TEST(CatchUp, PlanFromTheLog) {
  struct Case {
    const char* what;
    std::uint64_t known;
    std::vector<Step> steps;
    bool readAnew;
    Pairs removed;  // index as it leaves, place before any left
    std::uint64_t kept;
    std::uint64_t came;
    Pairs checks;  // known record, its place in the file now
  };
  const Case cases[] = {
      {"appended", 5, {{Kind::Appended, 2}}, false, {}, 5, 2, {}},
      {"one removed", 5, {{Kind::Removed, 1}}, false, {{1, 1}}, 4, 0, {{2, 1}}},
      {"the last removed: the file ends at the gap",
       5,
       {{Kind::Removed, 4}},
       false,
       {{4, 4}},
       4,
       0,
       {}},
      {"a later removal before an earlier one",
       10,
       {{Kind::Removed, 3}, {Kind::Removed, 0}},
       false,
       {{3, 3}, {0, 0}},
       8,
       0,
       {{1, 0}, {4, 2}}},
      {"two removed at one index: one gap",
       6,
       {{Kind::Removed, 2}, {Kind::Removed, 2}},
       false,
       {{2, 2}, {2, 3}},
       4,
       0,
       {{4, 2}}},
      {"a removal after one further on",
       6,
       {{Kind::Removed, 1}, {Kind::Removed, 3}},
       false,
       {{1, 1}, {3, 4}},
       4,
       0,
       {{2, 1}, {5, 3}}},
      {"appended, then a known one removed",
       4,
       {{Kind::Appended, 1}, {Kind::Removed, 0}},
       false,
       {{0, 0}},
       3,
       1,
       {{1, 0}}},
      {"appended, then one of them removed",
       4,
       {{Kind::Appended, 2}, {Kind::Removed, 5}},
       false,
       {},
       4,
       1,
       {}},
      {"the file written anew", 5, {{Kind::Appended, 1}, {Kind::Rewritten, 0}}, true, {}, 0, 0, {}},
      {"a removal past the end", 5, {{Kind::Removed, 5}}, true, {}, 0, 0, {}},
      {"a removal past the ones appended",
       2,
       {{Kind::Appended, 1}, {Kind::Removed, 3}},
       true,
       {},
       0,
       0,
       {}},
      {"no entry", 5, {}, true, {}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Log log = LogOf(c.known, c.steps);
    const CatchUpPlan plan = PlanCatchUp(log.Entries, Whole(c.known), log.Now);
    ASSERT_EQ(plan.ReadAnew, c.readAnew);
    if (c.readAnew) continue;
    Pairs removed;
    for (const auto& removal : plan.Removed) {
      removed.emplace_back(removal.Index, removal.Place);
      EXPECT_EQ(removal.Digest, removal.Index);
    }
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(plan.Kept, c.kept);
    EXPECT_EQ(plan.Came, c.came);
    Pairs checks;
    for (const auto& check : plan.Checks) checks.emplace_back(check.Known, check.At);
    EXPECT_EQ(checks, c.checks);
  }
}

// Only a copy that holds the known state whole, the file ending at its last record, and whose
// state the log leads on from, follows the log.
TEST(CatchUp, OnlyAWholeKnownStateLeadingToNowIsFollowed) {
  const Log log = LogOf(3, {{Kind::Appended, 1}});
  KnownState inPart;
  inPart.OpenedInPart(StateOf(3, 0));
  KnownState fragment;
  FileSystem::Status withFragment = StateOf(3, 0);
  withFragment.Size += 10;
  fragment.Caught(withFragment, std::nullopt);
  const KnownState elsewhere = Whole(2);
  for (const KnownState& known : {inPart, fragment, elsewhere}) {
    EXPECT_TRUE(PlanCatchUp(log.Entries, known, log.Now).ReadAnew);
  }
  // The log ends short of the file's state now.
  EXPECT_TRUE(PlanCatchUp(log.Entries, Whole(3), StateOf(4, 9)).ReadAnew);
  EXPECT_FALSE(PlanCatchUp(log.Entries, Whole(3), log.Now).ReadAnew);
}

// The records that came are the ones the log says were appended, in their order, once those
// removed since are put back from their removals' digests.
TEST(CatchUp, CameAsLoggedChecksTheAppendedRecords) {
  const EnterpriseRecord a = SampleRecord(u"A");
  const EnterpriseRecord b = SampleRecord(u"B");
  const EnterpriseRecord cc = SampleRecord(u"C");
  const EnterpriseRecord runs[] = {a, b, cc};
  const std::uint64_t da = RecordDigest(a), db = RecordDigest(b), dc = RecordDigest(cc);
  ASSERT_EQ(AppendedDigest(runs, 3), DigestOfDigests({da, db, dc}));

  CatchUpPlan whole;
  whole.Came = 3;
  whole.Runs = {{AppendedDigest(runs, 1), 1, {}}, {AppendedDigest(runs + 1, 2), 2, {}}};
  CatchUpPlan middleRemoved;
  middleRemoved.Came = 2;
  middleRemoved.Runs = {{AppendedDigest(runs, 3), 3, {{1, db}}}};
  CatchUpPlan removedWrongly = middleRemoved;
  removedWrongly.Runs[0].Removed[0].second = da;
  struct Case {
    const char* what;
    const CatchUpPlan* plan;
    std::vector<std::uint64_t> came;
    bool agrees;
  };
  const Case cases[] = {
      {"as appended", &whole, {da, db, dc}, true},
      {"in another order", &whole, {da, dc, db}, false},
      {"one fewer", &whole, {da, db}, false},
      {"one removed since", &middleRemoved, {da, dc}, true},
      {"one removed since, another than logged", &removedWrongly, {da, dc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CameAsLogged(*c.plan, c.came), c.agrees);
  }
}
