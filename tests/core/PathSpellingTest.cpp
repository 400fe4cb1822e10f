// The register's file however its path is spelled and whatever its folder is called: a journal
// left by an interrupted rewrite is found and applied from another spelling of the same folder,
// names and messages keep every character of a folder outside ASCII, and a file this copy may
// only read is shown and never changed.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "registry/Recovery.h"
#include "registry/RegisterFile.h"
#include "registry/SiblingNames.h"
#include "support/ClosedFolderFileSystem.h"
#include "support/DyingFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"
#include "support/TestFiles.h"

namespace {

std::string Narrow(const std::u8string& text) { return std::string(text.begin(), text.end()); }

// The system's file layer, except that a folder may take no new names (as one this user may not
// write), that every file may have the identity another system would report, and that the file
// may be changed by another program as a rewrite opens it (the open for writing alone).
class SpellingFileSystem final : public ClosedFolderFileSystem {
 public:
  explicit SpellingFileSystem(std::filesystem::path target) : m_target(std::move(target)) {}

  std::function<void()> AsRewriteOpens;
  // Every file's identity as another system would report it (another device or volume serial,
  // another file number): what a journal made here records.
  bool ForeignIdentity = false;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (mode == OpenMode::WriteOnly && path == m_target && AsRewriteOpens) {
      std::exchange(AsRewriteOpens, nullptr)();
    }
    return ClosedFolderFileSystem::Open(path, mode, handle, permissions);
  }
  int GetStatus(Handle h, Status& status) override {
    return Foreign(Next().GetStatus(h, status), status);
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    return Foreign(ClosedFolderFileSystem::GetPathStatus(path, status), status);
  }
  int GetEntryStatus(const std::filesystem::path& path, Status& status) override {
    return Foreign(ClosedFolderFileSystem::GetEntryStatus(path, status), status);
  }

 private:
  int Foreign(int error, Status& status) const {
    if (error == 0 && ForeignIdentity) {
      status.Device ^= 0x5A000000;
      status.FileNumber ^= 0x5A5A000000000000ULL;
    }
    return error;
  }

  std::filesystem::path m_target;
};

// A register holding `bytes` in a folder "data" of the scratch folder, with a second name there,
// so that a deletion rewrites it in place; answers its path.
std::filesystem::path RegisterWithSecondName(const ScratchFolder& scratch, const Bytes& bytes) {
  const std::filesystem::path folder = scratch / "data";
  std::filesystem::create_directory(folder);
  const auto path = folder / "in.clt";
  WriteBytes(path, bytes);
  std::filesystem::create_hard_link(path, folder / "second-name.clt");
  return path;
}

// Deletes the first enterprise through `fs`, a rewrite in place that stops for good after a number
// of bytes written over the file, so that its journal stays as a kill leaves it.
void DeleteFirstStopped(const std::filesystem::path& path, FileSystem& fs) {
  DyingFileSystem stopping(path, fs, DyingFileSystem::Ending::Stop);
  stopping.DieAfter(2820 * 100 + 1000);
  EnterpriseList list(path, stopping);
  list.LoadAll();
  EXPECT_ANY_THROW(list.DeleteEnterprise(list.IdentityAt(0)));
  EXPECT_TRUE(stopping.Stopped());
}

// The journals in the user's private folders, by name.
std::vector<std::filesystem::path> PrivateJournals() {
  std::vector<std::filesystem::path> found;
  for (const auto& folder : PrivateBackupFolders()) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == EndingOf(Sibling::Journal)) found.push_back(entry.path());
    }
  }
  return found;
}

// Another spelling of the same folder, or nothing where this system has none.
struct Spelling {
  const char* what;
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> of;
};

#ifdef _WIN32
// Letter case: Windows file names are the same file whatever their case.
std::optional<std::filesystem::path> InOtherCase(const std::filesystem::path& folder) {
  std::wstring text = folder.wstring();
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') {
      c = static_cast<wchar_t>(c - L'a' + L'A');
    } else if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return std::filesystem::path(text);
}

// Through the drive letter that shows the whole Unix file system, where the program runs under
// wine.
std::optional<std::filesystem::path> ThroughUnixRoot(const std::filesystem::path& folder) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return std::nullopt;
  char* name = unixName(folder.c_str());
  if (name == nullptr) return std::nullopt;
  std::string text = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  for (auto& c : text) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(std::u8string(u8"Z:") + std::u8string(text.begin(), text.end()));
}

// What identifies a file or folder on Windows: its volume's serial number and its index.
std::optional<std::pair<DWORD, std::uint64_t>> IdentityOf(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return std::pair(information.dwVolumeSerialNumber,
                   (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

// Through another drive letter whose root is one of the folder's parents, as a drive mapped to a
// share or made by `subst` shows it (the tests' wine prefix maps R: to the users' folders).
std::optional<std::filesystem::path> ThroughMappedDrive(const std::filesystem::path& folder) {
  for (wchar_t letter = L'C'; letter <= L'Y'; ++letter) {
    const std::filesystem::path root = std::wstring{letter, L':', L'\\'};
    if (::CompareStringOrdinal(root.root_name().c_str(), -1, folder.root_name().c_str(), -1,
                               TRUE) == CSTR_EQUAL) {
      continue;
    }
    const auto drive = IdentityOf(root);
    if (!drive) continue;
    for (auto parent = folder.parent_path(); parent != parent.root_path();
         parent = parent.parent_path()) {
      if (IdentityOf(parent) == drive) return root / folder.lexically_relative(parent);
    }
  }
  return std::nullopt;
}

#else
// Through a symbolic link to the folder.
std::optional<std::filesystem::path> ThroughLink(const std::filesystem::path& folder) {
  const std::filesystem::path link = folder.parent_path() / "link-to-data";
  std::filesystem::create_directory_symlink(folder, link);
  return link;
}
#endif

// Every other spelling of a folder this system has.
std::vector<Spelling> OtherSpellings() {
  std::vector<Spelling> spellings;
#ifdef _WIN32
  spellings.push_back({"letter case", InOtherCase});
  spellings.push_back({"through Z:", ThroughUnixRoot});
  spellings.push_back({"through a mapped drive", ThroughMappedDrive});
#else
  spellings.push_back({"through a link to the folder", ThroughLink});
#endif
  return spellings;
}

}  // namespace

namespace {

// The register's deletion stopped part of the way through its rewrite in place, under an
// identity of the file that another system gave it, its journal beside it or in the private
// folder: the journal.
std::filesystem::path TornUnderAForeignIdentity(const std::filesystem::path& path,
                                                bool inPrivateFolder) {
  const std::filesystem::path folder = path.parent_path();
  {
    SpellingFileSystem fs(path);
    fs.ForeignIdentity = true;
    if (inPrivateFolder) fs.TakeNoNewNamesIn(folder);
    DeleteFirstStopped(path, fs);
  }
  const std::vector<std::filesystem::path> journals =
      inPrivateFolder ? PrivateJournals()
                      : std::vector<std::filesystem::path>{folder / JournalName("in.clt")};
  EXPECT_EQ(journals.size(), 1u);
  return journals.empty() ? std::filesystem::path() : journals.front();
}

// The journal was applied: the old bytes back, said once, and the register goes on as usual.
void ExpectRolledBack(EnterpriseList& list, const std::filesystem::path& path,
                      const std::filesystem::path& journal, const Bytes& before, const Bytes& after,
                      std::size_t count) {
  EXPECT_EQ(list.TakeNotice(), kRewriteUndoneMessage);
  EXPECT_FALSE(list.ReadOnly());
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(list.Count(), count);
  list.NoticeShown();
  EXPECT_FALSE(std::filesystem::exists(journal));
  list.DeleteEnterprise(list.IdentityAt(0));
  EXPECT_EQ(ReadBytes(path), after);
  EXPECT_EQ(ReadBytes(path.parent_path() / "second-name.clt"), after);
}

// The journal was not applied: the register read-only, naming the journal.
void ExpectRefusedNamingTheJournal(EnterpriseList& list, const std::filesystem::path& journal) {
  std::string refusal = kJournalOfAnotherFileMessage;
  refusal.replace(refusal.find("%1"), 2, Narrow(journal.u8string()));
  EXPECT_EQ(list.TakeNotice(), "");
  EXPECT_TRUE(list.ReadOnly());
  EXPECT_EQ(list.ReadOnlyReason(), refusal);
  EXPECT_THROW(list.AddEnterprise(SampleRecord(u"новое")), RegisterReadOnly);
}

// The register emptied, beside a journal of its old bytes under an identity another system gave
// it, with no page written.
void EmptiedBesideAJournalOfNoPage(const std::filesystem::path& path, const Bytes& before) {
  JournalHeader header;
  header.RegisterPath = Narrow(std::filesystem::absolute(path).lexically_normal().u8string());
  header.Device = 0x5A000000;
  header.FileNumber = 0x5A5A000000000042ULL;
  header.OldSize = before.size();
  const std::string encoded = header.Encode();
  Bytes journal(encoded.begin(), encoded.end());
  journal.insert(journal.end(), before.begin(), before.end());
  WriteBytes(path.parent_path() / JournalName("in.clt"), journal);
  WriteBytes(path, {});
}

}  // namespace

// A journal holds the identity of its file as the system that made it reported it, which another
// system (the Linux and the Windows build on one folder, wine through another drive letter)
// reports otherwise. A rewrite in place stopped part of the way under such an identity: the next
// start recognises the journal by the file's bytes when the file is exactly as the rewrite left
// it, puts the old bytes back and says so, and the journal goes once read; when the file is not
// (written over since), the register is read-only with a message naming the journal, and file
// and journal stay as they are. Beside the register and in the private folder.
TEST(PathSpelling, JournalOfAnotherSystemsIdentityIsRecognisedByTheFile) {
  const std::vector<EnterpriseRecord> records = SampleRegister(300);
  const Bytes before = FileOf(records);
  const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
  const Bytes other = FileOf(SampleRegister(7));
  struct Case {
    const char* what;
    bool inPrivateFolder;
    // What happens to the torn file before the next start.
    std::function<void(const std::filesystem::path& path)> meddle;
    bool applied;
  };
  const Case cases[] = {
      {"as left, beside", false, [](const std::filesystem::path&) {}, true},
      {"as left, private", true, [](const std::filesystem::path&) {}, true},
      {"written over, beside", false,
       [&](const std::filesystem::path& path) { WriteBytes(path, other); }, false},
      {"written over, private", true,
       [&](const std::filesystem::path& path) { WriteBytes(path, other); }, false},
      // A journal of no new page (killed before its first) is the old bytes alone: a file cut
      // short, an empty one, proves nothing.
      {"no page written, the file emptied", false,
       [&](const std::filesystem::path& path) { EmptiedBesideAJournalOfNoPage(path, before); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    const auto path = RegisterWithSecondName(scratch, before);
    const std::filesystem::path journal = TornUnderAForeignIdentity(path, c.inPrivateFolder);
    ASSERT_TRUE(std::filesystem::exists(journal));
    const Bytes torn = ReadBytes(path);
    ASSERT_TRUE(torn != before && torn != after);
    c.meddle(path);
    const Bytes started = ReadBytes(path);
    const Bytes journalBytes = ReadBytes(journal);

    EnterpriseList list(path);
    list.LoadAll();
    if (c.applied) {
      ExpectRolledBack(list, path, journal, before, after, records.size());
      continue;
    }
    ExpectRefusedNamingTheJournal(list, journal);
    EXPECT_EQ(ReadBytes(path), started);
    EXPECT_EQ(ReadBytes(journal), journalBytes);
    std::filesystem::remove(journal);
  }
}

// A save killed while its new version was being written leaves that version beside the register
// under its temporary name. The next start, through any spelling of the path (the file's own name
// in another letter case too, where names are the same in any case), removes it; one whose lock
// another copy holds (a new version being put in place) stays.
TEST(PathSpelling, LeftoversGoAtTheNextStartThroughAnySpelling) {
  std::vector<Spelling> spellings = OtherSpellings();
  spellings.push_back({"as spelled", [](const std::filesystem::path& folder) {
                         return std::optional<std::filesystem::path>(folder);
                       }});
  const std::vector<EnterpriseRecord> records = SampleRegister(3);
  for (const auto& spelling : spellings) {
#ifdef _WIN32
    for (const char* name : {"in.clt", "IN.Clt"}) {
#else
    for (const char* name : {"in.clt"}) {
#endif
      SCOPED_TRACE(std::string(spelling.what) + ", " + name);
      ScratchFolder scratch;
      const std::filesystem::path folder = scratch / "data";
      std::filesystem::create_directory(folder);
      WriteBytes(folder / "in.clt", FileOf(records));
      const std::string locked = TemporaryName("in.clt");
      WriteBytes(folder / TemporaryName("in.clt"), Bytes(50000, 0xEE));
      WriteBytes(folder / locked, Bytes(100, 0xEE));
      FileSystem& fs = SystemFileSystem();
      FileSystem::Handle held = FileSystem::kNoHandle;
      ASSERT_EQ(fs.Open(folder / locked, FileSystem::OpenMode::ReadWrite, held, 0), 0);
      ASSERT_EQ(fs.LockExclusive(held), 0);
      const std::optional<std::filesystem::path> other = spelling.of(folder);
      if (!other) {
        ADD_FAILURE() << "no such spelling on this system";
        fs.Close(held);
        continue;
      }
      {
        EnterpriseList list(*other / name);
        list.LoadAll();
        EXPECT_EQ(list.Count(), records.size());
        EXPECT_EQ(list.TakeNotice(), "");
      }
      const std::vector<std::string> left{"in.clt", locked};
      std::vector<std::string> entries;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        entries.push_back(Narrow(entry.path().filename().u8string()));
      }
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(entries, left);
      fs.Close(held);
      EXPECT_EQ(ReadBytes(folder / "in.clt"), FileOf(records));
    }
  }
}

// A rewrite in place (the file has a second name) stopped part of the way leaves the register
// torn and its journal beside it, or in the private folder when the register's folder takes no
// new names. The next start, from another spelling of the same folder, puts the old bytes back
// and says so; once the user has read it the journal goes, and a deletion from there is whole.
TEST(PathSpelling, JournalIsFoundFromAnotherSpellingOfThePath) {
  const std::vector<Spelling> spellings = OtherSpellings();
  const std::vector<EnterpriseRecord> records = SampleRegister(300);
  const Bytes before = FileOf(records);
  const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
  for (const auto& spelling : spellings) {
    for (const bool inPrivateFolder : {false, true}) {
      SCOPED_TRACE(std::string(spelling.what) + (inPrivateFolder ? ", private" : ", beside"));
      ScratchFolder scratch;
      const auto path = RegisterWithSecondName(scratch, before);
      const std::filesystem::path folder = path.parent_path();
      {
        SpellingFileSystem fs(path);
        if (inPrivateFolder) fs.TakeNoNewNamesIn(folder);
        DeleteFirstStopped(path, fs);
      }
      const Bytes torn = ReadBytes(path);
      EXPECT_TRUE(torn != before && torn != after);
      EXPECT_EQ(std::filesystem::exists(folder / JournalName("in.clt")), !inPrivateFolder);
      EXPECT_EQ(PrivateJournals().size(), inPrivateFolder ? 1u : 0u);

      const std::optional<std::filesystem::path> other = spelling.of(folder);
      if (!other) {
        ADD_FAILURE() << "no such spelling on this system";
        for (const auto& journal : PrivateJournals()) std::filesystem::remove(journal);
        continue;
      }
      try {
        EnterpriseList list(*other / "in.clt");
        list.LoadAll();
        EXPECT_EQ(list.TakeNotice(), kRewriteUndoneMessage);
        EXPECT_FALSE(list.ReadOnly());
        EXPECT_EQ(list.Count(), records.size());
        EXPECT_EQ(ReadBytes(path), before);
        list.NoticeShown();
        EXPECT_FALSE(std::filesystem::exists(folder / JournalName("in.clt")));
        EXPECT_TRUE(PrivateJournals().empty());
        list.DeleteEnterprise(list.IdentityAt(0));
        EXPECT_EQ(ReadBytes(path), after);
        EXPECT_EQ(ReadBytes(folder / "second-name.clt"), after);
      } catch (const std::exception& error) {
        ADD_FAILURE() << Narrow(other->u8string()) << ": " << error.what();
      }
      for (const auto& journal : PrivateJournals()) std::filesystem::remove(journal);
    }
  }
}

// A folder so long that its private name keeps only its end: the name is cut between characters,
// and the notice names the backup as it is.
TEST(PathSpelling, LongFolderOutsideAsciiGivesAWholePrivateName) {
  for (const std::size_t letters : {40, 41, 42}) {
    SCOPED_TRACE(letters);
    ScratchFolder scratch;
    std::u8string name;
    for (std::size_t i = 0; i < letters; ++i) name += i % 3 == 2 ? u8"登" : u8"д";
    const std::filesystem::path folder = scratch.Path() / name / name;
    std::filesystem::create_directories(folder);
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(SampleRegister(3)));
    SpellingFileSystem fs(path);
    fs.TakeNoNewNamesIn(folder);
    fs.AsRewriteOpens = [&] { WriteBytes(path, FileOf(SampleRegister(5))); };
    EnterpriseList list(path, fs);
    list.LoadAll();
    ASSERT_NO_THROW(list.DeleteEnterprise(list.IdentityAt(0)));
    const std::string notice = list.TakeNotice();
    const std::string said =
        "Файл реестра изменился без ведома программы, поэтому прежний файл сохранён как ";
    ASSERT_TRUE(notice.starts_with(said) &&
                notice.ends_with(EndingOf(Sibling::Backup) + std::string(".")));
    const std::string kept = notice.substr(said.size(), notice.size() - said.size() - 1);
    const std::filesystem::path backup(std::u8string(kept.begin(), kept.end()));
    EXPECT_EQ(backup.parent_path(), PrivateBackupFolders().front());
    EXPECT_EQ(ReadBytes(backup), FileOf(SampleRegister(5)));
    std::filesystem::remove(backup);
  }
}

// A folder that takes no new names sends the backup of a file changed behind the program's back
// to the private folder, under the register's full path with "%", "/", "\" and ":" written as
// "%25", "%2F", "%5C" and "%3A" and every other character as it is; the notice names it whole,
// and so does the refusal of a journal that cannot be read, in a whole Russian sentence.
TEST(PathSpelling, FolderNamesOutsideAsciiInPrivateNamesAndMessages) {
  const std::u8string names[] = {
      u8"Реестр предприятий", u8"登記簿", u8"Données été à 100%", u8"📁 архив", u8"my  data folder",
  };
  const std::vector<EnterpriseRecord> records = SampleRegister(3);
  const std::vector<EnterpriseRecord> changed = SampleRegister(5);
  for (const auto& name : names) {
    SCOPED_TRACE(Narrow(name));
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.Path() / name;
    std::filesystem::create_directory(folder);
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(records));

    std::u8string base;
    for (const char8_t c : std::filesystem::absolute(path).lexically_normal().u8string()) {
      if (c == u8'%') {
        base += u8"%25";
      } else if (c == u8'/') {
        base += u8"%2F";
      } else if (c == u8'\\') {
        base += u8"%5C";
      } else if (c == u8':') {
        base += u8"%3A";
      } else {
        base += c;
      }
    }
    const std::filesystem::path privateFolder = PrivateBackupFolders().front();
    const std::filesystem::path backup = privateFolder / PathOfUtf8(BackupName(Narrow(base), 0));
    {
      SpellingFileSystem fs(path);
      fs.TakeNoNewNamesIn(folder);
      // Another program writes the file as the deletion's rewrite starts.
      fs.AsRewriteOpens = [&] { WriteBytes(path, FileOf(changed)); };
      EnterpriseList list(path, fs);
      list.LoadAll();
      list.DeleteEnterprise(list.IdentityAt(0));
      EXPECT_EQ(list.TakeNotice(),
                "Файл реестра изменился без ведома программы, поэтому прежний файл сохранён как " +
                    Narrow(backup.u8string()) + ".");
    }
    ASSERT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(ReadBytes(backup), FileOf(changed));
    std::filesystem::remove(backup);

    // A journal beside the register that is no journal is named in the refusal.
    WriteBytes(folder / JournalName("in.clt"), Bytes(100, 0x5A));
    EnterpriseList list(path);
    list.LoadAll();
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_EQ(list.ReadOnlyReason(), "Журнал прерванного сохранения реестра " +
                                         Narrow((folder / JournalName("in.clt")).u8string()) +
                                         " не создан этим пользователем или повреждён, поэтому "
                                         "программа его не применяет и открывает реестр только "
                                         "для чтения.");
  }
}

namespace {

// A file layer that opens nothing for writing, as a read-only medium or a file this user may
// only read: with the system's code for it.
class ReadOnlyMedium final : public ForwardingFileSystem {
 public:
  explicit ReadOnlyMedium(int osError) : m_error(osError) {}
  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (mode != OpenMode::ReadOnly) return m_error;
    return Next().Open(path, mode, handle, permissions);
  }

 private:
  int m_error;
};

}  // namespace

// A register the user may only read is shown whole, and every change is refused with the
// read-only notice, the file left as it was.
TEST(PathSpelling, RegisterThatMayOnlyBeReadIsShownAndNotChanged) {
  struct Case {
    const char* what;
    int osError;
  };
  const Case cases[] = {
      {"a file not this user's to write", oserror::kAccessDenied},
#ifdef _WIN32
      {"a write-protected medium", ERROR_WRITE_PROTECT},
      {"a share that admits this user for reading", ERROR_NETWORK_ACCESS_DENIED},
#else
      {"a read-only mount", EROFS},
      {"a file the system does not let this user write", EPERM},
#endif
  };
  const std::vector<EnterpriseRecord> records = SampleRegister(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(records));
    ReadOnlyMedium fs(c.osError);
    EnterpriseList list(path, fs);
    list.LoadAll();
    EXPECT_EQ(list.Count(), records.size());
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_EQ(list.ReadOnlyReason(), kRegisterReadOnlyMessage);
    try {
      list.DeleteEnterprise(list.IdentityAt(0));
      ADD_FAILURE() << "deleted";
    } catch (const RegisterReadOnly& error) {
      EXPECT_STREQ(error.what(), kRegisterReadOnlyMessage);
    }
    EXPECT_THROW(list.AddEnterprise(SampleRecord(u"новое")), RegisterReadOnly);
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

// Marks a file as one nobody is to change: the read-only attribute on Windows, every write bit
// off elsewhere (what wine shows for that attribute); and takes the mark off again.
void MarkReadOnly(const std::filesystem::path& path, bool on) {
#ifdef _WIN32
  ASSERT_TRUE(
      ::SetFileAttributesW(path.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
#else
  using std::filesystem::perms;
  std::filesystem::permissions(path, on ? perms::owner_read | perms::group_read | perms::others_read
                                        : perms::owner_read | perms::owner_write);
#endif
}

bool MarkedReadOnly(const std::filesystem::path& path) {
#ifdef _WIN32
  return (::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
#else
  using std::filesystem::perms;
  return (std::filesystem::status(path).permissions() & perms::all) ==
         (perms::owner_read | perms::group_read | perms::others_read);
#endif
}

// The read-only attribute (a file whose write bits are all off on Linux) is the user's word that
// the file is not to be changed, whoever runs the program, the system's superuser too: the
// register is shown, changes are refused, and the file keeps its bytes and its mark, whether a
// save would replace it or rewrite it in place (a second name).
TEST(PathSpelling, ReadOnlyAttributeIsKept) {
  const std::vector<EnterpriseRecord> records = SampleRegister(4);
  for (const bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "with a second name" : "one name");
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    WriteBytes(path, FileOf(records));
    if (secondName) std::filesystem::create_hard_link(path, folder / "second-name.clt");
    MarkReadOnly(path, true);
    {
      EnterpriseList list(path);
      list.LoadAll();
      EXPECT_EQ(list.Count(), records.size());
      EXPECT_TRUE(list.ReadOnly());
      EXPECT_EQ(list.ReadOnlyReason(), kRegisterReadOnlyMessage);
      EXPECT_THROW(list.DeleteEnterprise(list.IdentityAt(0)), RegisterReadOnly);
      EXPECT_THROW(list.AddEnterprise(SampleRecord(u"новое")), RegisterReadOnly);
    }
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_TRUE(MarkedReadOnly(path));
    MarkReadOnly(path, false);
  }
}

#ifdef _WIN32
namespace {

// The entries of a file's access list, byte for byte.
std::vector<std::vector<unsigned char>> AccessListOf(const std::filesystem::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::vector<std::vector<unsigned char>> entries;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no security";
    return entries;
  }
  for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(list, index, &entry)) continue;
    const auto* bytes = static_cast<const unsigned char*>(entry);
    entries.emplace_back(bytes, bytes + static_cast<const ACE_HEADER*>(entry)->AceSize);
  }
  ::LocalFree(descriptor);
  return entries;
}

// Gives everyone every right to the file, as a user may give the data file alone.
void GiveEveryoneEveryRight(const std::filesystem::path& path) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(
      ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &old, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL given = nullptr;
  ASSERT_EQ(::SetEntriesInAclW(1, &access, old, &given), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring name = path.wstring();
  EXPECT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, given, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(given);
  ::LocalFree(descriptor);
  ::FreeSid(everyone);
}

}  // namespace

// A save keeps who may use the register. A new version gets what its folder gives new files; where
// the data file has just that, a save of the whole register puts a new version in place, and
// where rights were given to the data file itself, it rewrites the file in place, which keeps
// them.
TEST(PathSpelling, SaveKeepsTheRegistersRights) {
  const std::vector<EnterpriseRecord> records = SampleRegister(4);
  const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
  for (const bool ownRights : {false, true}) {
    SCOPED_TRACE(ownRights ? "rights given to the file" : "as a new file gets them");
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    // A fragment after the records: the deletion saves the whole register, as a new version
    // where it can.
    Bytes before = FileOf(records);
    before.insert(before.end(), 100, 0x2A);
    WriteBytes(path, before);
    if (ownRights) GiveEveryoneEveryRight(path);
    const auto rights = AccessListOf(path);
    const auto identity = IdentityOf(path);
    ASSERT_TRUE(identity);
    EnterpriseList list(path);
    list.LoadAll();
    ASSERT_TRUE(list.DeleteEnterprise(list.IdentityAt(0)));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(AccessListOf(path), rights);
    // In place, the same file; otherwise a new one.
    EXPECT_EQ(IdentityOf(path)->second == identity->second, ownRights);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}
#endif

// A copy that starts while another saves holds the file open to read it. Where the system
// replaces an open file the save goes ahead; where it does not (wine, volumes without such
// renames) and the file stays held, the save is refused with the reason, the file and the list
// left as they were, and goes ahead once the file is let go.
TEST(PathSpelling, SaveRacedByAStartingCopy) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  const std::vector<EnterpriseRecord> records = SampleRegister(4);
  const Bytes after = FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end()));
  WriteBytes(path, FileOf(records));
  EnterpriseList list(path);
  list.LoadAll();
  FileSystem& fs = SystemFileSystem();
  FileSystem::Handle reading = FileSystem::kNoHandle;
  ASSERT_EQ(fs.Open(path, FileSystem::OpenMode::ReadWrite, reading, 0), 0);
  bool deleted = false;
  try {
    deleted = list.DeleteEnterprise(list.IdentityAt(0));
  } catch (const RegisterBusy& error) {
    EXPECT_STREQ(error.what(), kRegisterHeldOpenMessage);
    EXPECT_EQ(ReadBytes(path), FileOf(records));
    EXPECT_EQ(list.Count(), records.size());
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
  fs.Close(reading);
  if (!deleted) {
    EXPECT_TRUE(list.DeleteEnterprise(list.IdentityAt(0)));
  }
  EXPECT_EQ(ReadBytes(path), after);
  EXPECT_EQ(list.Count(), records.size() - 1);
}
