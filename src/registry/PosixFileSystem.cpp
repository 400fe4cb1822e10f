// The file layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "registry/FileSystem.h"
#include "registry/IoError.h"

namespace {

int Fd(FileSystem::Handle handle) { return static_cast<int>(handle); }

class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    int flags = O_CLOEXEC;
    // An existing name may be a pipe or a device, whose open could wait forever (for a reader,
    // for a line); without waiting, the open answers at once and the caller refuses it as no
    // plain file. Plain files ignore the flag.
    switch (mode) {
      case OpenMode::ReadWrite: flags |= O_RDWR | O_NONBLOCK; break;
      case OpenMode::WriteOnly: flags |= O_WRONLY | O_NONBLOCK; break;
      case OpenMode::CreateExclusive: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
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
    status.Regular = S_ISREG(st.st_mode);
    status.Size = static_cast<std::uint64_t>(st.st_size);
    status.Permissions = st.st_mode & 07777;
    return 0;
  }

  int SetPermissions(Handle handle, unsigned permissions) override {
    return ::fchmod(Fd(handle), static_cast<mode_t>(permissions)) == 0 ? 0 : errno;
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
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
  }

  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    std::filesystem::path current = path;
    for (int depth = 0; depth < 40; ++depth) {
      struct stat st {};
      if (::lstat(current.c_str(), &st) != 0) {
        if (errno == ENOENT) break;  // a missing file, or a link to one
        return errno;
      }
      if (!S_ISLNK(st.st_mode)) break;
      std::error_code error;
      const std::filesystem::path next = std::filesystem::read_symlink(current, error);
      if (error) return error.value();
      current = next.is_absolute() ? next : current.parent_path() / next;
    }
    target = current;
    return 0;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem instance;
  return instance;
}

int NotFoundOsError() noexcept { return ENOENT; }

int IoCodeFromOsError(int osError) noexcept {
  switch (osError) {
    case ENOENT: return kIoFileNotFound;
    case ENAMETOOLONG: return kIoInvalidFileName;
    case EMFILE:
    case ENFILE: return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO: return kIoAccessDenied;  // ENXIO: a socket, or a pipe nobody reads
    case ENOSPC:
    case EDQUOT: return kIoDiskFull;
    default: return 0;
  }
}
