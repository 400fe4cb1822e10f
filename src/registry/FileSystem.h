#pragma once
// The thin layer between the register and the operating system's file calls. Every call answers
// the operating system's own error code (0 for success) and never throws, so the register can
// raise the right IoError and tests can make any single call fail.

#include <cstddef>
#include <cstdint>
#include <filesystem>

class FileSystem {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  enum class OpenMode {
    ReadWrite,       // an existing file, read and write access, shared with other programs
    WriteOnly,       // an existing file, write access, nothing truncated
    CreateExclusive  // a new file that must not exist yet, read and write access
  };

  struct Status {
    bool Regular = false;  // a plain file, not a folder, device or pipe
    std::uint64_t Size = 0;
    unsigned Permissions = 0;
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
  virtual int SetPermissions(Handle handle, unsigned permissions) = 0;
  // Replaces `to` atomically when it exists.
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int Remove(const std::filesystem::path& path) = 0;
  // A second name for an existing file.
  virtual int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) = 0;
  // Makes a finished rename in the folder durable.
  virtual int SyncFolder(const std::filesystem::path& folder) = 0;
  // Follows symbolic links to the file they name (the path itself when it is none). A link to a
  // missing file resolves to where that file would be.
  virtual int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) = 0;
};

// The operating system's file layer.
FileSystem& SystemFileSystem();

// The operating system's code for "no such file".
int NotFoundOsError() noexcept;
