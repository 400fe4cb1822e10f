#pragma once
// A new file in the making, under a temporary name of its own beside where it will go. Its life:
// Create (readable and writable by its owner only, so that nobody reads it while it is being
// written), Write, then one commit that gives it its final name, or nothing, in which case the
// destructor removes it. What it should be readable by is given to it only once it holds all of
// its bytes (TakeAttributesOf).
//
// Errors: every call answers the system's error (0 when it went well) and none throws, so that the
// caller can tell the errors that send it elsewhere (a name taken, a folder refused) from the
// rest.

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "registry/FileSystem.h"
#include "registry/SiblingNames.h"

class NewVersion final {
 public:
  explicit NewVersion(FileSystem& fs) : m_fs(fs) {}
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;
  ~NewVersion() { Discard(); }

  // Creates the file under a temporary name of `base` (see TemporaryName) in `folder`. Answers the
  // system's error.
  [[nodiscard]] int Create(const std::filesystem::path& folder, const std::string& base);
  FileSystem::Handle Handle() const noexcept { return m_handle; }
  const std::filesystem::path& Path() const noexcept { return m_path; }

  // Writes all of the bytes (see WriteAll).
  [[nodiscard]] int Write(const void* data, std::size_t size);
  // Gives it the owner, group, access control list and mode bits of the open file `like`.
  // Answers the system's error; what could not be given is left as tight as it was.
  [[nodiscard]] int TakeAttributesOf(FileSystem::Handle like);
  // Forces its bytes to disk.
  [[nodiscard]] int Sync();

  // What Replace answers: the system's error (0 when it went well), and the handle `held` that
  // was passed, still open and again the caller's, or kNoHandle when the rename had to close it
  // (see FileSystem::ReplaceHeld).
  struct Replaced {
    int Error = 0;
    FileSystem::Handle Held = FileSystem::kNoHandle;
  };
  // Commits: takes the name `target`, replacing the file there in one step, while the caller
  // holds that file open through `held` (kNoHandle when it does not). The file stays
  // uncommitted on an error. Its own handle stays open, now the caller's through Release.
  [[nodiscard]] Replaced Replace(const std::filesystem::path& target, FileSystem::Handle held);
  // Commits under `name`, which must not exist: never replaces a file that took the name
  // meanwhile (AlreadyExistsOsError()). The handle is closed.
  [[nodiscard]] int KeepAs(const std::filesystem::path& name);

  // The handle of a committed file, handed to the caller.
  FileSystem::Handle Release() noexcept;
  // Closes and removes the file unless it was committed; nothing to do after a commit.
  void Discard() noexcept;

 private:
  void CloseHandle() noexcept;

  FileSystem& m_fs;
  std::filesystem::path m_path;
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  bool m_committed = false;
};
