// The file layer on Windows. Errors are GetLastError codes.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/FileSystem.h"
#include "registry/IoError.h"
#include "registry/WindowsFileOwners.h"

namespace {

HANDLE Native(FileSystem::Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// One ReadFile or WriteFile moves at most this many bytes; the callers loop.
constexpr std::size_t kMaxTransfer = 1u << 30;

// The rename by handle of Windows 10 and later, named here because older headers lack it.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

struct RenameInfoEx {
  DWORD Flags;
  HANDLE RootDirectory;
  DWORD FileNameLength;  // in bytes, without the terminating zero
  WCHAR FileName[1];
};

// Gives `from` the name `to` with the POSIX systems' meaning: a file of that name is replaced
// even while it is open, its open handles keep the old file. ERROR_INVALID_PARAMETER or
// ERROR_NOT_SUPPORTED where the system or volume has no such rename.
int RenameReplacingOpenFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code failure;
  const std::wstring name = std::filesystem::absolute(to, failure).wstring();
  if (failure) return ERROR_INVALID_PARAMETER;
  const std::size_t size = offsetof(RenameInfoEx, FileName) + (name.size() + 1) * sizeof(WCHAR);
  std::vector<unsigned char> buffer(std::max(size, sizeof(RenameInfoEx)));
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(WCHAR));
  // The terminating zero is the buffer's own.
  std::memcpy(buffer.data() + offsetof(RenameInfoEx, FileName), name.data(),
              name.size() * sizeof(WCHAR));
  const HANDLE file = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  int error = 0;
  if (!::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                    static_cast<DWORD>(buffer.size()))) {
    error = LastError();
  }
  ::CloseHandle(file);
  return error;
}

// How often, and how long apart, a replace of a file another program holds open is tried again.
constexpr int kHeldOpenRetries = 20;
constexpr DWORD kHeldOpenRetryMs = 50;

// The register's lock byte as Windows takes it: its offset in two halves.
OVERLAPPED RegisterLockByte() {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(kRegisterLockByte & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(kRegisterLockByte >> 32);
  return where;
}

class WindowsFileSystem final : public FileSystem {
 public:
  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned /*permissions: a new file takes the security of its folder*/) override {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::ReadWrite:
        break;
      case OpenMode::WriteOnly:
        // Writing alone does not include reading the file's status.
        access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
        break;
      case OpenMode::CreateExclusive:
        disposition = CREATE_NEW;
        break;
      case OpenMode::ReadOnly:
        access = GENERIC_READ;
        break;
    }
    // Other programs may read and write the file while it is open here, and it may be renamed
    // while open (a new version held open here takes the data file's name). A folder cannot be
    // opened this way: it is refused with "access denied".
    const HANDLE file =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    // A file with the read-only attribute is not to be changed. Windows refuses to open it for
    // writing; wine run by the system's superuser does not, and is told so here.
    if (mode == OpenMode::ReadWrite || mode == OpenMode::WriteOnly) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(file, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::CloseHandle(file);
        return ERROR_ACCESS_DENIED;
      }
    }
    handle = reinterpret_cast<Handle>(file);
    BY_HANDLE_FILE_INFORMATION opened{};
    if (::GetFileInformationByHandle(file, &opened)) {
      const std::lock_guard<std::mutex> guard(m_volumesGuard);
      m_volumes[file] = opened.dwVolumeSerialNumber;
    }
    return 0;
  }

  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    done = 0;
    DWORD count = 0;
    if (!::ReadFile(Native(handle), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                    &count, nullptr)) {
      return LastError();
    }
    done = count;
    return 0;
  }

  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    done = 0;
    DWORD count = 0;
    if (!::WriteFile(Native(handle), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                     &count, nullptr)) {
      return LastError();
    }
    done = count;
    return 0;
  }

  int Sync(Handle handle) override { return ::FlushFileBuffers(Native(handle)) ? 0 : LastError(); }

  int Close(Handle handle) override {
    {
      const std::lock_guard<std::mutex> guard(m_volumesGuard);
      m_volumes.erase(Native(handle));
    }
    return ::CloseHandle(Native(handle)) ? 0 : LastError();
  }

  int GetStatus(Handle handle, Status& status) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Native(handle), &info)) return LastError();
    status.Regular = ::GetFileType(Native(handle)) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    status.Size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.Device =
        info.dwVolumeSerialNumber != 0 ? info.dwVolumeSerialNumber : VolumeAtOpen(handle);
    status.FileNumber = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    status.LinkCount = info.nNumberOfLinks;
    status.ModifiedNs =
        static_cast<std::int64_t>(((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                   info.ftLastWriteTime.dwLowDateTime) *
                                  100);
    // Access rights live in the file's security, which no mode bits describe.
    status.Permissions = 0;
    status.Owner = OwnerOf(Native(handle));
    return 0;
  }

  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // The new name is given in one step that replaces a file of that name, even one held open
    // (by this program or another that lets files be deleted under it), where the volume renames
    // the way POSIX systems do: NTFS on Windows 10 and later. Elsewhere the classic move, which
    // returns only once it is on disk and is refused while the file to replace is open.
    // (ReplaceFileW is no help: it needs the new file closed, and the new version stays open
    // and locked until it has the name.)
    if (RenameReplacingOpenFile(from, to) == 0) return 0;
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }

  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    const auto heldOpen = [](int error) {
      return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    };
    int error = Rename(from, to);
    if (error == 0 || !heldOpen(error)) return error;
    // The file to replace is open here: it is closed for a second try.
    if (held != kNoHandle) {
      Close(std::exchange(held, kNoHandle));
      error = Rename(from, to);
    }
    // Open elsewhere too: another copy of the program starting reads the register and lets it
    // go. Tried again for a moment; a file held open longer is said to be.
    for (int attempt = 0; error != 0 && heldOpen(error) && attempt < kHeldOpenRetries; ++attempt) {
      ::Sleep(kHeldOpenRetryMs);
      error = Rename(from, to);
    }
    return heldOpen(error) ? ERROR_SHARING_VIOLATION : error;
  }

  int Remove(const std::filesystem::path& path) override {
    return ::DeleteFileW(path.c_str()) ? 0 : LastError();
  }

  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    if (::CreateHardLinkW(newPath.c_str(), existing.c_str(), nullptr)) return 0;
    const int error = LastError();
    if (error == ERROR_ALREADY_EXISTS) return ERROR_FILE_EXISTS;  // one code for a taken name
    // Volumes without hard links (FAT, some network shares) get a copy instead.
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) return error;
    return ::CopyFileW(existing.c_str(), newPath.c_str(), TRUE) ? 0 : LastError();
  }

  int SyncFolder(const std::filesystem::path&) override {
    // The renames above are recorded in the file system's journal, so a crash leaves the old or
    // the new version; Windows offers no flush of a folder to ordinary programs.
    return 0;
  }

  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    target = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return 0;  // a missing file or a plain one
    }
    // A symbolic link or junction: the file it finally names. A link to a missing file is
    // replaced by a plain file, since Windows cannot say where its target would be.
    const HANDLE file =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= name.size()) {
      name.resize(length);
      length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    int error = 0;
    if (length == 0) {
      error = LastError();
    } else if (length >= name.size()) {
      error = ERROR_INSUFFICIENT_BUFFER;  // the name grew between the two calls
    }
    ::CloseHandle(file);
    if (error) return error;
    name.resize(length);
    target = name;
    return 0;
  }

  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    // Opened to read its security, which tells its owner; a file whose owner cannot be read is
    // still looked at, and is nobody's.
    const auto open = [&](DWORD access) {
      return ::CreateFileW(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    HANDLE file = open(READ_CONTROL);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) file = open(0);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    const int error = GetStatus(reinterpret_cast<Handle>(file), status);
    ::CloseHandle(file);
    return error;
  }

  int SetPosition(Handle handle, std::uint64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(Native(handle), to, nullptr, FILE_BEGIN) ? 0 : LastError();
  }

  int Truncate(Handle handle, std::uint64_t size) override {
    if (const int error = SetPosition(handle, size)) return error;
    return ::SetEndOfFile(Native(handle)) ? 0 : LastError();
  }

  int SyncData(Handle handle) override { return Sync(handle); }

  // A new file takes the security its folder gives new files, and its owner is the user who
  // made it. Only where that is exactly what the old file has (the same owner, the same access
  // list) does the new one carry all of it; otherwise (another user's file, rights given to the
  // data file itself) this answers "access denied", so that a save rewrites the file in place
  // rather than change who may use it. The old file's attributes (hidden, system, not indexed,
  // archive) and creation time are given here. Read-only never is: the old file, being written,
  // has no such attribute.
  int CopyAttributes(Handle from, Handle to) override {
    FILE_BASIC_INFO old{};
    if (!::GetFileInformationByHandleEx(Native(from), FileBasicInfo, &old, sizeof old)) {
      return LastError();
    }
    FILE_BASIC_INFO now{};
    if (!::GetFileInformationByHandleEx(Native(to), FileBasicInfo, &now, sizeof now)) {
      return LastError();
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO given{};  // times left at zero stay as they are
    given.CreationTime = old.CreationTime;
    given.FileAttributes = (now.FileAttributes & ~kKept) | (old.FileAttributes & kKept);
    if (given.FileAttributes == 0) given.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(Native(to), FileBasicInfo, &given, sizeof given)) {
      return LastError();
    }
    Security oldSecurity;
    Security newSecurity;
    const int oldError = SecurityOf(Native(from), oldSecurity);
    const int newError = SecurityOf(Native(to), newSecurity);
    if (NoSecurityKept(oldError) && NoSecurityKept(newError)) return 0;
    if (oldError != 0) return oldError;
    if (newError != 0) return newError;
    return oldSecurity == newSecurity ? 0 : ERROR_ACCESS_DENIED;
  }

  int LockExclusive(Handle handle) override {
    // A lock on a byte far beyond any register's end: it keeps other copies out without
    // refusing anyone's reads or writes of the records.
    OVERLAPPED where = RegisterLockByte();
    if (::LockFileEx(Native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
      return 0;
    }
    return LastError();
  }

  int Unlock(Handle handle) override {
    OVERLAPPED where = RegisterLockByte();
    return ::UnlockFileEx(Native(handle), 0, 1, 0, &where) ? 0 : LastError();
  }

  int ProbeLock(Handle handle, LockHolder& holder) override {
    // A shared lock is refused only while someone holds the byte for writing, as a copy does for
    // a change; one that is granted goes at once. Windows does not say who holds a lock.
    OVERLAPPED where = RegisterLockByte();
    holder = LockHolder::Nobody;
    if (::LockFileEx(Native(handle), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
      where = RegisterLockByte();
      ::UnlockFileEx(Native(handle), 0, 1, 0, &where);
      return 0;
    }
    const int error = LastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      holder = LockHolder::Copy;
      return 0;
    }
    return error;
  }

  int ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    names.clear();
    WIN32_FIND_DATAW found{};
    const std::filesystem::path pattern =
        (folder.empty() ? std::filesystem::path(".") : folder) / L"*";
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(Utf8Of(name));
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
  }

  int MakePrivateFolder(const std::filesystem::path& folder) override {
    // A folder made under the user's own profile inherits its access list, which lets only the
    // user (and the system's administrators) in.
    std::filesystem::path made;
    for (const auto& part : folder) {
      made /= part;
      if (!::CreateDirectoryW(made.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return LastError();
      }
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return ERROR_ACCESS_DENIED;
    }
    return 0;
  }

 private:
  // The volume a file opened here was on when it was opened: wine answers no volume (serial 0)
  // for a handle whose file was renamed through another handle or by its name, as a new version
  // put in place under the register's name is, and a file stays on its volume while it is open.
  DWORD VolumeAtOpen(Handle handle) {
    const std::lock_guard<std::mutex> guard(m_volumesGuard);
    const auto found = m_volumes.find(Native(handle));
    return found == m_volumes.end() ? 0 : found->second;
  }
  std::mutex m_volumesGuard;
  std::map<HANDLE, DWORD> m_volumes;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static WindowsFileSystem instance;
  return instance;
}

int NotFoundOsError() noexcept { return ERROR_FILE_NOT_FOUND; }

int AlreadyExistsOsError() noexcept { return ERROR_FILE_EXISTS; }

int DiskFullOsError() noexcept { return ERROR_DISK_FULL; }

int LockHeldElsewhereOsError() noexcept { return ERROR_LOCK_VIOLATION; }

int HeldOpenElsewhereOsError() noexcept { return ERROR_SHARING_VIOLATION; }

std::vector<std::filesystem::path> PrivateBackupFolders() {
  std::vector<std::filesystem::path> folders;
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) {
    folders.push_back(std::filesystem::path(local) / L"Reestron");
  }
  // The user's own temporary folder, under the profile as well.
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
  if (length > 0 && length <= MAX_PATH) {
    folders.push_back(std::filesystem::path(temporary) / L"Reestron");
  }
  return folders;
}

int IoCodeFromOsError(int osError) noexcept {
  switch (osError) {
    // The system's own numbers for these four are the register's codes.
    case ERROR_FILE_NOT_FOUND:
      return kIoFileNotFound;
    case ERROR_PATH_NOT_FOUND:
      return kIoInvalidFileName;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kIoTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    // Refusals to write as well: a write-protected medium (a read-only disk or stick, a
    // read-only share or mount) and a share that admits this user for reading only. A file
    // that may only be read is shown, not changed.
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return kIoAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kIoDiskFull;
    default:
      return 0;
  }
}
