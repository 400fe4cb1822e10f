#pragma once
// The thin layer between the register and the operating system's file calls. Every call answers
// the operating system's own error code (0 for success) and never throws, so the register can
// raise the right IoError and tests can make any single call fail.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Where the register's lock lies: one byte far beyond any register's end, the same on every
// system, so that the Windows build's lock and the Linux build's meet (wine and Samba turn a
// Windows byte-range lock into a POSIX one on the same byte).
inline constexpr std::uint64_t kRegisterLockByte = 0x7FFFFFFFFFFFFFFEull;

class FileSystem {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  enum class OpenMode {
    ReadWrite,        // an existing file, read and write access, shared with other programs
    WriteOnly,        // an existing file, write access, nothing truncated
    CreateExclusive,  // a new file that must not exist yet, read and write access
    ReadOnly          // an existing file, read access only
  };

  struct Status {
    bool Regular = false;  // a plain file, not a folder, device or pipe
    std::uint64_t Size = 0;
    unsigned Permissions = 0;
    // Which file this is: two statuses with the same device and file number are of one file.
    std::uint64_t Device = 0;
    std::uint64_t FileNumber = 0;
    std::uint64_t LinkCount = 1;  // names the file has
    std::int64_t ModifiedNs = 0;  // last change of the contents, in nanoseconds of the system clock
    // The owning user and group. POSIX: the user and group ids. Windows: the owner is a digest
    // of the owner's security identifier, as CurrentUserId gives this user's, and the group 0.
    std::uint64_t Owner = 0;
    std::uint32_t Group = 0;
    bool Link = false;  // a symbolic link itself (only GetEntryStatus tells of one)
  };

  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // A new file is created with permissions & ~umask.
  virtual int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
                   unsigned permissions) = 0;
  // done is the number of bytes transferred; 0 from Read means end of file.
  virtual int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) = 0;
  virtual int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) = 0;
  virtual int Sync(Handle handle) = 0;
  virtual int Close(Handle handle) = 0;
  virtual int GetStatus(Handle handle, Status& status) = 0;
  // Replaces `to` atomically when it exists.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames as Rename does, while this program holds the file `to` names open through `held`
  // (kNoHandle when it does not). A system that refuses to replace a file that is open closes
  // `held` for the rename and sets it to kNoHandle, whether the rename then succeeds or not: the
  // caller opens the file the name gives anew. Elsewhere `held` stays open and is left as it is.
  virtual int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                          Handle& /*held*/) {
    return Rename(from, to);
  }
  virtual int Remove(const std::filesystem::path& path) = 0;
  // A second name for an existing file.
  virtual int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) = 0;
  // Makes a finished rename in the folder durable.
  virtual int SyncFolder(const std::filesystem::path& folder) = 0;
  // Follows every symbolic link on the path, the folders' as well as the file's own, to a path
  // without links (the path itself when it has none). A link to a missing file resolves to where
  // that file would be.
  // Links are followed only where the system itself would for a program that guards against
  // planted links: a link in a folder that anyone may write and only its owners may empty (the
  // sticky bit) is followed only when it belongs to this user or to the folder's owner; any
  // other is refused with the system's "access denied".
  virtual int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) = 0;

  // The status of the file a path names, links followed.
  virtual int GetPathStatus(const std::filesystem::path& path, Status& status) = 0;
  // The status of the name itself: a link is told as a link, not followed.
  virtual int GetEntryStatus(const std::filesystem::path& path, Status& status) {
    return GetPathStatus(path, status);
  }
  // Moves the position of the next read or write, counted in bytes from the start.
  virtual int SetPosition(Handle handle, std::uint64_t offset) = 0;
  // Cuts the file to the size, or extends it with zeros.
  virtual int Truncate(Handle handle, std::uint64_t size) = 0;
  // Forces the file's contents to disk, and of its own data only what reading them back needs.
  virtual int SyncData(Handle handle) = 0;
  // Gives `to` everything of `from` that says who may do what with it: owner, group, mode bits,
  // access control list and the other extended attributes. Fails, changing what it may have,
  // when any of it cannot be given.
  virtual int CopyAttributes(Handle from, Handle to) = 0;
  // Gives `to` the group and the mode bits of `from`, as any user may who may write `from`: a
  // member of its group (POSIX: the group only when this user is in it). Fails, changing what it
  // may have, when either cannot be given. Systems without mode bits give what CopyAttributes
  // gives.
  virtual int ShareLike(Handle from, Handle to) { return CopyAttributes(from, to); }
  // Takes the register's lock on the file through this handle (opened for writing), without
  // waiting: a byte-range lock on one byte far beyond any register's end, held by the open file
  // itself, so that every other handle is refused (in this process or another, on this machine
  // or, through a network folder, on another) and closing another handle of the file does not
  // let it go. LockHeldElsewhereOsError() when another handle holds it; any other error means
  // the file system gives no such locks.
  virtual int LockExclusive(Handle handle) = 0;
  // Who holds the register's lock, asked through a handle that holds none: nobody; a handle
  // that took it for a change, as this program does (Copy); or a lock no copy of this program
  // takes, such as one for reading (Other). A file system without such locks answers nobody.
  enum class LockHolder { Nobody, Copy, Other };
  virtual int ProbeLock(Handle /*handle*/, LockHolder& holder) {
    holder = LockHolder::Nobody;
    return 0;
  }
  // Lets the lock taken through this handle go; closing the handle does so too.
  virtual int Unlock(Handle handle) = 0;
  // The names in a folder, without "." and "..".
  virtual int ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names) = 0;
  // Makes a folder of this user's own, with the missing folders above it, closed to everyone
  // else. Succeeds only when the folder then is a folder (no link), belongs to this user and no
  // one else may enter or change it, and no one but this user and the system may change a
  // folder or a link on the way to it (POSIX); answers "access denied" for one that is not.
  virtual int MakePrivateFolder(const std::filesystem::path& folder) = 0;
};

// The operating system's file layer.
FileSystem& SystemFileSystem();

// The operating system's code for "no such file".
int NotFoundOsError() noexcept;
// The operating system's code for "a file of that name exists".
int AlreadyExistsOsError() noexcept;
// The code of a write that found no room on the disk.
int DiskFullOsError() noexcept;
// The code LockExclusive answers when another handle holds the lock.
int LockHeldElsewhereOsError() noexcept;
// The code ReplaceHeld answers when another program held the file to be replaced open for
// longer than a read of it takes, and the system replaces no file that is open. (A system that
// replaces open files never answers it.)
int HeldOpenElsewhereOsError() noexcept;
// Folders of this user's own where backups and journals go when the data file's folder takes no
// new names, in the order they are tried: the user's state folder, then one in the system's
// temporary space. Names only: MakePrivateFolder makes and checks them.
std::vector<std::filesystem::path> PrivateBackupFolders();
// The user this program runs as, as Status::Owner gives it: the effective user id (POSIX); on
// Windows the digest of the user's security identifier in the process token. There a file owned
// by the owner the token gives new files (an elevated administrator's files may be given the
// administrators' group) counts as this user's, and a volume that keeps no owners (FAT) gives
// every file this user as its owner, so that a check that a file is this user's own passes
// whatever made it.
std::uint64_t CurrentUserId() noexcept;
// Whether the user (as Status::Owner gives it) is a member of the group (as Status::Group gives
// it), as its main group or one of the others. Windows answers false: it keeps no group of a
// file's own there, so only a file of the register's own owner passes a check that it is of a
// user who may write the register.
bool UserInGroup(std::uint64_t user, std::uint32_t group) noexcept;
// The user's name for the user, as Status::Owner gives it; its number when it has none.
std::string UserName(std::uint64_t user);
