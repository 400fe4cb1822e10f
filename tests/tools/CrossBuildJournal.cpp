// One build of the program (Linux or Windows) leaves a rewrite in place killed part of the way,
// the other applies its journal: the journal holds the file's identity as the system that made it
// reported it, which the other system reports otherwise, so the file is recognised by its bytes.
//   cross_journal leave FOLDER   writes FOLDER/in.clt (with a second name, so that a deletion
//                                rewrites it in place) and dies part of the way through deleting
//                                its first enterprise, leaving the file torn and its journal
//   cross_journal apply FOLDER   opens FOLDER/in.clt as left by the other build: the journal is
//                                applied and said, then gone once read, and a deletion is whole
//   cross_journal refuse FOLDER  opens FOLDER/in.clt as left by another user: the journal is
//                                that user's, so it is left unapplied and the register read-only,
//                                saying whose it is, and nobody is told a change was undone
// Answers 0 when all of it held; says what did not on standard error.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "registry/EnterpriseList.h"
#include "registry/Recovery.h"
#include "registry/SiblingNames.h"
#include "support/DyingFileSystem.h"
#include "support/TestFiles.h"

namespace {

int g_failures = 0;

void Check(bool held, const char* what) {
  if (held) return;
  std::fprintf(stderr, "cross_journal: %s\n", what);
  ++g_failures;
}

const std::vector<EnterpriseRecord>& Records() {
  static const std::vector<EnterpriseRecord> records = SampleRegister(300);
  return records;
}

Bytes After() {
  return FileOf(std::vector<EnterpriseRecord>(Records().begin() + 1, Records().end()));
}

int Leave(const std::filesystem::path& folder) {
  const auto path = folder / "in.clt";
  WriteBytes(path, FileOf(Records()));
  std::filesystem::create_hard_link(path, folder / "second-name.clt");
  DyingFileSystem fs(path);
  fs.DieAfter(2820 * 100 + 1000);
  EnterpriseList list(path, fs);
  list.LoadAll();
  list.DeleteEnterprise(list.IdentityAt(0));
  std::fputs("cross_journal: the deletion was not stopped\n", stderr);
  return 1;
}

int Apply(const std::filesystem::path& folder) {
  const auto path = folder / "in.clt";
  const auto journal = folder / JournalName("in.clt");
  const Bytes before = FileOf(Records());
  const Bytes torn = ReadBytes(path);
  Check(torn != before && torn != After(), "the register was not left torn");
  Check(std::filesystem::exists(journal), "no journal was left beside the register");
  EnterpriseList list(path);
  list.LoadAll();
  Check(list.TakeNotice() == kRewriteUndoneMessage, "the rollback was not said");
  Check(!list.ReadOnly(), "the register is read-only");
  Check(ReadBytes(path) == before, "the register is not as before the deletion");
  Check(list.Count() == Records().size(), "the list is not the register before the deletion");
  list.NoticeShown();
  Check(!std::filesystem::exists(journal), "the journal stayed once the notice was read");
  list.DeleteEnterprise(list.IdentityAt(0));
  Check(ReadBytes(path) == After(), "the deletion made again is not whole");
  Check(ReadBytes(folder / "second-name.clt") == After(), "the second name is not the register");
  return g_failures == 0 ? 0 : 1;
}

int Refuse(const std::filesystem::path& folder) {
  const auto path = folder / "in.clt";
  const auto journal = folder / JournalName("in.clt");
  const Bytes torn = ReadBytes(path);
  const Bytes left = ReadBytes(journal);
  Check(torn != FileOf(Records()), "the register was not left torn");
  EnterpriseList list(path);
  list.LoadAll();
  Check(list.TakeNotice().empty(), "a change was said to be undone");
  list.NoticeShown();
  Check(list.ReadOnly(), "the register may be changed");
  Check(list.ReadOnlyReason() == kJournalOfAnotherUserMessage,
        "the reason is not another user's journal");
  Check(ReadBytes(path) == torn, "the register was changed");
  Check(ReadBytes(journal) == left, "the journal was changed or removed");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: cross_journal leave|apply|refuse FOLDER\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[2];
  try {
    if (mode == "leave") return Leave(folder);
    if (mode == "apply") return Apply(folder);
    if (mode == "refuse") return Refuse(folder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cross_journal: %s\n", error.what());
    return 1;
  }
  std::fputs("usage: cross_journal leave|apply|refuse FOLDER\n", stderr);
  return 2;
}
