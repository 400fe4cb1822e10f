#pragma once
// Writes a new version of a file beside it and puts it in place with one rename, so that the file
// is always either its old or its new version, whatever fails and whenever the process dies.

#include <cstddef>
#include <filesystem>
#include <string>

#include "registry/FileSystem.h"

class AtomicFile final {
 public:
  // Fails as opening the file itself for writing would: a file that exists but may not be
  // written, or is not a plain file, is refused before anything is created. A symbolic link is
  // followed, so the link stays a link and its target gets the new version. displayName names
  // the file in error messages.
  AtomicFile(FileSystem& fs, const std::filesystem::path& path, std::string displayName);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Throws away a new version that was not committed.
  ~AtomicFile();

  // Writes all of the bytes, however many calls it takes.
  void Write(const void* data, std::size_t size);

  // Forces the new version to disk and puts it in place. With keepBackup, the old version stays
  // under the file's name followed by ".bak".
  void Commit(bool keepBackup);

  // The name of the new version while it is being written: the file's name followed by ".tmp",
  // in the same folder. One left behind by a killed process is removed by the next save.
  static std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

 private:
  [[noreturn]] void Fail(int osError);
  void Discard() noexcept;

  FileSystem& m_fs;
  std::string m_displayName;
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  bool m_finished = false;
};
