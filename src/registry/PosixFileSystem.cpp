// The file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "registry/FileSystem.h"
#include "registry/IoError.h"
#include "registry/PosixFileOwners.h"

namespace {

int Fd(FileSystem::Handle handle) { return static_cast<int>(handle); }

void FillStatus(const struct stat& st, FileSystem::Status& status) {
  status.Regular = S_ISREG(st.st_mode);
  status.Size = static_cast<std::uint64_t>(st.st_size);
  status.Permissions = st.st_mode & 07777;
  status.Device = static_cast<std::uint64_t>(st.st_dev);
  status.FileNumber = static_cast<std::uint64_t>(st.st_ino);
  status.LinkCount = static_cast<std::uint64_t>(st.st_nlink);
  status.ModifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  status.Owner = st.st_uid;
  status.Group = st.st_gid;
  status.Link = S_ISLNK(st.st_mode);
}

// The register's lock (kRegisterLockByte), taken as an open-file-description lock: it belongs to
// the open file, not to the process, so other handles of this process are refused too and
// closing one of them does not let it go.
constexpr off_t kLockOffset = static_cast<off_t>(kRegisterLockByte);

int SetRegisterLock(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kLockOffset;
  range.l_len = 1;
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  // A conflicting lock is EAGAIN on Linux; POSIX allows EACCES for it too.
  return errno == EACCES ? EWOULDBLOCK : errno;
}

// Who holds the register's lock: the program takes it for writing, on the open file; a lock for
// reading is never one of its copies'.
FileSystem::LockHolder ProbeRegisterLock(int fd, int& error) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kLockOffset;
  range.l_len = 1;
  error = 0;
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) {
    error = errno;
    return FileSystem::LockHolder::Nobody;
  }
  if (range.l_type == F_UNLCK) return FileSystem::LockHolder::Nobody;
  return range.l_type == F_WRLCK ? FileSystem::LockHolder::Copy : FileSystem::LockHolder::Other;
}

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() {
    // A write past the file size limit is an error of the write (EFBIG), not a signal that ends
    // the program.
    ::signal(SIGXFSZ, SIG_IGN);
  }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    int flags = O_CLOEXEC;
    // An existing name may be a pipe or a device, whose open could wait forever (for a reader,
    // for a line); without waiting, the open answers at once and the caller refuses it as no
    // plain file. Plain files ignore the flag.
    switch (mode) {
      case OpenMode::ReadWrite:
        flags |= O_RDWR | O_NONBLOCK;
        break;
      case OpenMode::WriteOnly:
        flags |= O_WRONLY | O_NONBLOCK;
        break;
      case OpenMode::CreateExclusive:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case OpenMode::ReadOnly:
        flags |= O_RDONLY | O_NONBLOCK;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    // A plain file whose write bits are all off is not to be changed by anyone. The system lets
    // its superuser open it for writing anyway; the program refuses, as it does for any other
    // user (and as the Windows build does for the read-only attribute, which such a file is
    // under wine).
    if (mode == OpenMode::ReadWrite || mode == OpenMode::WriteOnly) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
          (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return EACCES;
      }
    }
    handle = fd;
    return 0;
  }

  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    done = 0;
    ssize_t n;
    do {
      n = ::read(Fd(handle), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    done = static_cast<std::size_t>(n);
    return 0;
  }

  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    done = 0;
    ssize_t n;
    do {
      n = ::write(Fd(handle), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    done = static_cast<std::size_t>(n);
    return 0;
  }

  int Sync(Handle handle) override { return ::fsync(Fd(handle)) == 0 ? 0 : errno; }

  int Close(Handle handle) override {
    // Linux releases the descriptor even when close reports an error; never retry it.
    return ::close(Fd(handle)) == 0 ? 0 : errno;
  }

  int GetStatus(Handle handle, Status& status) override {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) return errno;
    FillStatus(st, status);
    return 0;
  }

  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return ::link(existing.c_str(), newPath.c_str()) == 0 ? 0 : errno;
  }

  int SyncFolder(const std::filesystem::path& folder) override {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
  }

  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    // The path is walked name by name; a link met on the way is replaced by what it names, and
    // the walk goes on from there, so a link among the folders is judged as the file's own is.
    std::vector<std::filesystem::path> rest(path.begin(), path.end());
    std::reverse(rest.begin(), rest.end());
    std::filesystem::path done;
    int links = 0;
    bool missing = false;
    while (!rest.empty()) {
      const std::filesystem::path part = std::move(rest.back());
      rest.pop_back();
      const std::filesystem::path next = done / part;
      if (missing || part == "." || part == ".." || part == next.root_path() ||
          part == next.root_name() || part == next.root_directory()) {
        done = next;
        continue;
      }
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0) {
        // A missing name: what follows it cannot be a link either.
        if (errno != ENOENT) return errno;
        missing = true;
        done = next;
        continue;
      }
      if (!S_ISLNK(st.st_mode)) {
        done = next;
        continue;
      }
      if (++links > 40) return ELOOP;
      if (const int error = MayFollow(st, done)) return error;
      if (const int error = ExpandLink(next, rest, done)) return error;
    }
    target = done;
    return 0;
  }

  int GetEntryStatus(const std::filesystem::path& path, Status& status) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    FillStatus(st, status);
    return 0;
  }

  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    FillStatus(st, status);
    return 0;
  }

  int SetPosition(Handle handle, std::uint64_t offset) override {
    return ::lseek(Fd(handle), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int Truncate(Handle handle, std::uint64_t size) override {
    int result;
    do {
      result = ::ftruncate(Fd(handle), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
  }

  int SyncData(Handle handle) override { return ::fdatasync(Fd(handle)) == 0 ? 0 : errno; }

  int CopyAttributes(Handle from, Handle to) override {
    return CopyOwnerAndRights(Fd(from), Fd(to));
  }

  int ShareLike(Handle from, Handle to) override {
    struct stat source {};
    struct stat target {};
    if (::fstat(Fd(from), &source) != 0 || ::fstat(Fd(to), &target) != 0) return errno;
    if (source.st_gid != target.st_gid &&
        ::fchown(Fd(to), static_cast<uid_t>(-1), source.st_gid) != 0) {
      return errno;
    }
    return ::fchmod(Fd(to), source.st_mode & 0777) == 0 ? 0 : errno;
  }

  int LockExclusive(Handle handle) override { return SetRegisterLock(Fd(handle), F_WRLCK); }

  int Unlock(Handle handle) override { return SetRegisterLock(Fd(handle), F_UNLCK); }

  int ProbeLock(Handle handle, LockHolder& holder) override {
    int error = 0;
    holder = ProbeRegisterLock(Fd(handle), error);
    return error;
  }

  int ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    return error;
  }

  int MakePrivateFolder(const std::filesystem::path& folder) override {
    return MakeOwnFolder(folder);
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

int NotFoundOsError() noexcept { return ENOENT; }

int AlreadyExistsOsError() noexcept { return EEXIST; }

int DiskFullOsError() noexcept { return ENOSPC; }

int LockHeldElsewhereOsError() noexcept { return EWOULDBLOCK; }

std::vector<std::filesystem::path> PrivateBackupFolders() {
  std::vector<std::filesystem::path> folders;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    folders.push_back(std::filesystem::path(state) / "reestron");
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folders.push_back(std::filesystem::path(home) / ".local" / "state" / "reestron");
  }
  const char* temporary = std::getenv("TMPDIR");
  const std::filesystem::path space = temporary && *temporary == '/' ? temporary : "/tmp";
  folders.push_back(space / ("reestron-" + std::to_string(::geteuid())));
  return folders;
}

// rename() replaces a file whatever holds it open: never answered.
int HeldOpenElsewhereOsError() noexcept { return ETXTBSY; }

int IoCodeFromOsError(int osError) noexcept {
  switch (osError) {
    case ENOENT:
      return kIoFileNotFound;
    case ENAMETOOLONG:
      return kIoInvalidFileName;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:
      return kIoAccessDenied;  // ENXIO: a socket, or a pipe nobody reads
    case ENOSPC:
    case EDQUOT:
      return kIoDiskFull;
    default:
      return 0;
  }
}
