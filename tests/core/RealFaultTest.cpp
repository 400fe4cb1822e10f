// Real faults of the operating system, each made in a child process so that the test process and
// the machine are left as they were: a file size limit, a small disk that fills up, a read-only
// mount and a user who may not write. Mounts live in the child's private mount namespace and
// vanish with it.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/ChildProcess.h"
#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "support/TestFiles.h"

namespace {

std::vector<EnterpriseRecord> TenRecords() {
  std::vector<EnterpriseRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back(SampleRecord(u"Завод", i));
  return records;
}

// Runs the worker's "load, then add one enterprise" on the data file after prepare has run in
// the child; answers what it printed, or nothing when the child could not make its fault.
std::optional<std::string> LoadThenAdd(const std::filesystem::path& dataFile,
                                       const std::function<void()>& prepare,
                                       std::vector<std::string> command = {}) {
  command.insert(command.end(), {REGISTER_WORKER, "add", dataFile.string(), "x"});
  ChildProcess worker = ChildProcess::Exec(command, prepare);
  std::string output = worker.ReadAll();
  if (ExitCodeOf(worker.Wait()) == kChildCannotTry) return std::nullopt;
  return output;
}

// A private copy of the mount table for this process, so its mounts reach no one else.
void PrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ::_exit(kChildCannotTry);
  }
}

TEST(RealFaults, FileSizeLimitStopsTheSave) {
  struct Case {
    const char* what;
    rlim_t limit;
  };
  // A write past the limit stores what fits, the next one fails with EFBIG.
  const Case cases[] = {{"part of the way", 20000}, {"at the first byte", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes before = FileOf(TenRecords());
    WriteBytes(path, before);
    const auto output = LoadThenAdd(path, [&] {
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    });
    EXPECT_EQ(output, "load: ok\nadd: I/O error 27\n");
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

TEST(RealFaults, DiskFillsUpPartOfTheWayThroughASave) {
  ScratchFolder folder;
  const auto disk = folder / "disk";
  const auto report = folder / "report";
  std::filesystem::create_directory(disk);
  std::filesystem::create_directory(report);
  const std::vector<EnterpriseRecord> records = TenRecords();

  ChildProcess child = ChildProcess::Fork([&] {
    PrivateMounts();
    // 32 pages: the register takes 7 and the filler 20, so 5 are left for the new version's 7.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0) return kChildCannotTry;
    WriteBytes(disk / "in.clt", FileOf(records));
    WriteBytes(disk / "filler", Bytes(80 * 1024, 0x11));
    auto entries = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      std::string line;
      for (const auto& name : names) line += name + " ";
      return line;
    };

    EnterpriseList list(disk / "in.clt");
    list.LoadAll();
    list.RemoveEnterprise(0);
    try {
      list.SaveAll();
      std::printf("saved\n");
    } catch (const IoError& error) {
      std::printf("%s\n", error.what());
    }
    std::filesystem::copy_file(disk / "in.clt", report / "after-failure");
    std::printf("%s\n", entries().c_str());

    std::filesystem::remove(disk / "filler");
    list.SaveAll();
    std::filesystem::copy_file(disk / "in.clt", report / "after-retry");
    std::printf("%s\n", entries().c_str());
    return 0;
  });
  const std::string output = child.ReadAll();
  const int code = ExitCodeOf(child.Wait());
  if (code == kChildCannotTry) GTEST_SKIP() << "needs root: no private mount namespace or tmpfs";
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(output, "Disk full\nfiller in.clt \nin.clt \n");
  EXPECT_EQ(ReadBytes(report / "after-failure"), FileOf(records));
  EXPECT_EQ(ReadBytes(report / "after-retry"),
            FileOf(std::vector<EnterpriseRecord>(records.begin() + 1, records.end())));
}

TEST(RealFaults, ReadOnlyMountRefusesLoadAndSave) {
  struct Case {
    const char* what;
    bool withFile;
    const char* output;
  };
  // The data file is opened for reading and writing, so a file that may not be written cannot
  // be loaded either.
  const Case cases[] = {
      {"a register", true, "load: File access denied\nadd: File access denied\n"},
      {"no register yet", false, "load: File not found\nadd: File access denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    const Bytes before = FileOf(TenRecords());
    if (c.withFile) WriteBytes(path, before);
    const std::string place = folder.Path().string();
    const auto output = LoadThenAdd(path, [&] {
      PrivateMounts();
      if (::mount(place.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, place.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
              0) {
        ::_exit(kChildCannotTry);
      }
    });
    if (!output) GTEST_SKIP() << "needs root: no private mount namespace";
    EXPECT_EQ(*output, c.output);
    if (c.withFile) {
      EXPECT_EQ(ReadBytes(path), before);
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
    } else {
      EXPECT_TRUE(folder.Entries().empty());
    }
  }
}

TEST(RealFaults, UserWhoMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the worker as another user";
  struct Case {
    const char* what;
    unsigned fileMode;  // 0: no data file
    unsigned folderMode;
    const char* output;
  };
  const Case cases[] = {
      {"file only root may write", 0644, 0755,
       "load: File access denied\nadd: File access denied\n"},
      {"folder only root may write", 0666, 0755, "load: ok\nadd: File access denied\n"},
      // The new version could be put in place, but the file itself may not be written.
      {"file only root may write, in a folder anyone may write", 0644, 0777,
       "load: File access denied\nadd: File access denied\n"},
      {"no file, folder only root may write", 0, 0755,
       "load: File not found\nadd: File access denied\n"},
      {"anyone may write both", 0666, 0777, "load: ok\nadd: ok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    // A copy of the worker that the other user may run wherever the build is.
    const auto worker = folder / "register_worker";
    std::filesystem::copy_file(REGISTER_WORKER, worker);
    std::filesystem::permissions(worker, std::filesystem::perms(0755));
    const auto data = folder / "data";
    std::filesystem::create_directory(data);
    const auto path = data / "in.clt";
    const std::vector<EnterpriseRecord> records = TenRecords();
    if (c.fileMode) {
      WriteBytes(path, FileOf(records));
      std::filesystem::permissions(path, std::filesystem::perms(c.fileMode));
    }
    std::filesystem::permissions(data, std::filesystem::perms(c.folderMode));

    ChildProcess child =
        ChildProcess::Exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            worker.string(), "add", path.string(), "x"});
    const std::string output = child.ReadAll();
    if (ExitCodeOf(child.Wait()) == kChildCannotTry) GTEST_SKIP() << "setpriv is not installed";
    EXPECT_EQ(output, c.output);

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      entries.push_back(entry.path().filename().string());
    }
    if (!c.fileMode) {
      EXPECT_TRUE(entries.empty());
    } else if (std::string(c.output).ends_with("add: ok\n")) {
      std::vector<EnterpriseRecord> after = records;
      after.push_back(SampleRecord(u"x"));
      EXPECT_EQ(ReadBytes(path), FileOf(after));
      EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(c.fileMode));
      EXPECT_EQ(entries, std::vector<std::string>{"in.clt"});
    } else {
      EXPECT_EQ(ReadBytes(path), FileOf(records));
      EXPECT_EQ(entries, std::vector<std::string>{"in.clt"});
    }
  }
}

}  // namespace
