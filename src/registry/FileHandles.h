#pragma once
// Small helpers the file layer's parts share: a handle closed on every path out of a scope, and
// plain facts about files and folders.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "registry/FileSystem.h"

// Closes a handle on every path out of a scope, unless it was released.
class HandleGuard final {
 public:
  HandleGuard(FileSystem& fs, FileSystem::Handle handle) : m_fs(fs), m_handle(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard() {
    if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
  }
  FileSystem::Handle Get() const noexcept { return m_handle; }
  // Closes the handle held, if any, and holds this one instead.
  void Reset(FileSystem::Handle handle) noexcept {
    if (m_handle != FileSystem::kNoHandle) m_fs.Close(m_handle);
    m_handle = handle;
  }
  FileSystem::Handle Release() noexcept { return std::exchange(m_handle, FileSystem::kNoHandle); }

 private:
  FileSystem& m_fs;
  FileSystem::Handle m_handle;
};

// A volume that gives no serial number for a handle (wine does so for a file renamed while it
// was open, as a new version is) is matched by the file's number alone.
inline bool SameFile(const FileSystem::Status& a, const FileSystem::Status& b) {
  return (a.Device == b.Device || a.Device == 0 || b.Device == 0) && a.FileNumber == b.FileNumber;
}

inline std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

// The text of a path in UTF-8, and the path a UTF-8 text names. Every name the register makes
// or reads back (backups, journals, temporary files, messages) goes through these: on Windows
// a path's narrow text elsewhere is in the ANSI code page, or read back as single bytes, and a
// name outside that code page or ASCII would come out garbled.
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
inline std::filesystem::path PathOfUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A message for the user with its %1 filled with a path's UTF-8 text.
inline std::string WithPath(const char* message, const std::string& utf8Path) {
  std::string text = message;
  text.replace(text.find("%1"), 2, utf8Path);
  return text;
}
// The same, with a path.
inline std::string WithPath(const char* message, const std::filesystem::path& path) {
  return WithPath(message, Utf8Of(path));
}

// Bytes moved per call when a file is copied.
inline constexpr std::size_t kCopyBlock = 1 << 20;
// Records moved per system call when records are read or written a block at a time.
inline constexpr std::size_t kRecordsPerBlock = 256;

// The one read loop of the file layer: reads until `size` bytes came or the file ended, and
// answers the system's error of a read (0 otherwise); `filled` is how many bytes came, fewer
// than `size` only at the end of the file or on an error.
int ReadUpTo(FileSystem& fs, FileSystem::Handle handle, void* buffer, std::size_t size,
             std::size_t& filled);

// The one write loop of the file layer: writes all of `size` bytes, and answers the system's
// error of a write, DiskFullOsError() for a write that stores nothing and reports nothing, or 0.
int WriteAll(FileSystem& fs, FileSystem::Handle handle, const void* data, std::size_t size);
// As WriteAll, throwing the IoError of its error; `errorName` fills the error's text.
void WriteFully(FileSystem& fs, FileSystem::Handle handle, const void* data, std::size_t size,
                const std::string& errorName);

// Reads the file from its position to its end and hands the bytes on, block by block, calling
// `tick` after each block. Throws the IoError of a read.
void ReadToEnd(FileSystem& fs, FileSystem::Handle handle,
               const std::function<void(const unsigned char* data, std::size_t size)>& take,
               const std::function<void()>& tick, const std::string& errorName);
