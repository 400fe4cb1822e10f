// Things named like the data file that are no register: the program must neither hang, nor
// crash, nor replace them.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "registry/EnterpriseList.h"
#include "registry/IoError.h"
#include "support/FaultyFileSystem.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string ErrorOf(const std::function<void()>& work) {
  try {
    work();
    return "ok";
  } catch (const IoError& error) {
    return error.what();
  }
}

void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the socket's name stays in the folder
}

TEST(HostileDataFile, IsRefusedAndLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;  // what the name still is afterwards (seen without following links)
    const char* load;
    const char* add;
  };
  const Case cases[] = {
      // Opening a pipe that nobody reads for writing waits for a reader forever.
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       fs::file_type::fifo, "File access denied", "File access denied"},
      {"socket", MakeSocket, fs::file_type::socket, "File access denied", "File access denied"},
      {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::symlink, "File access denied", "File access denied"},
      {"link to itself", [](const fs::path& p) { fs::create_symlink("in.clt", p); },
       fs::file_type::symlink, "I/O error 40", "I/O error 40"},
      {"link into a missing folder",
       [](const fs::path& p) { fs::create_symlink("missing/in.clt", p); }, fs::file_type::symlink,
       "File not found", "File not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const auto path = folder / "in.clt";
    c.make(path);
    EnterpriseList list(path);
    EXPECT_EQ(ErrorOf([&] { list.LoadAll(); }), c.load);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(ErrorOf([&] { list.AddEnterprise(SampleRecord(u"x")); }), c.add);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.clt"});
  }
}

// A file that claims to be far larger than memory: the records that are there load, nothing is
// allocated for the ones that are not, and the read that finds the end says so.
TEST(HostileDataFile, SizeFarBeyondWhatTheFileHolds) {
  ScratchFolder folder;
  const auto path = folder / "in.clt";
  WriteBytes(path, FileOf({SampleRecord(u"a"), SampleRecord(u"b")}));
  FaultyFileSystem faulty;
  faulty.ReportSize(std::uint64_t{1} << 40);
  EnterpriseList list(path, faulty);
  EXPECT_EQ(ErrorOf([&] { list.LoadAll(); }), "Read beyond end of file");
  EXPECT_EQ(list.Count(), 2u);
}

}  // namespace
