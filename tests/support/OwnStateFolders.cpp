// Compiled into every test program that opens registers, so that it runs before main() whichever
// tests run. The program keeps backups and journals in this user's own folders (the state folder,
// then a folder in the temporary space) and, at every open, looks there for journals of the
// register under any name. A test program therefore gets folders of its own for both, made fresh
// and removed at its end: what another program or an earlier run left in the user's real folders
// never reaches a test, and nothing a test leaves reaches the user.
#ifndef _WIN32

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string g_folder;
pid_t g_maker = 0;

void RemoveOwnFolders() {
  // A child process that ends through exit() leaves its parent's folders alone.
  if (::getpid() != g_maker) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

[[maybe_unused]] const bool kOwnStateFolders = [] {
  std::error_code error;
  const std::filesystem::path space = std::filesystem::temp_directory_path(error);
  std::string name = (error ? std::filesystem::path("/tmp") : space) / "reestron-tests-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return false;
  // A temporary space like the system's: a test's worker may run as another user, and makes its
  // own folder there.
  std::filesystem::permissions(name, std::filesystem::perms(01777), error);
  std::filesystem::create_directory(name + "/state", error);
  g_folder = name;
  g_maker = ::getpid();
  ::setenv("XDG_STATE_HOME", (name + "/state").c_str(), 1);
  ::setenv("TMPDIR", name.c_str(), 1);
  std::atexit(RemoveOwnFolders);
  return true;
}();

}  // namespace

#endif
