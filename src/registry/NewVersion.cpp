/*
 * Builds a file under a temporary name, then gives it its final one by replacing the target or by
 * taking a free name. Either commit sets m_committed, which keeps Discard from removing anything.
 * Until then a failed step leaves the file for Discard, which Create also runs before it starts a
 * new one.
 */
#include "registry/NewVersion.h"

#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"

int NewVersion::Create(const std::filesystem::path& folder, const std::string& base) {
  Discard();
  // Cleared only after Discard, which needs the old value: cleared earlier, Discard would remove
  // whatever now has the temporary name of a committed file.
  m_committed = false;
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = folder / PathOfUtf8(TemporaryName(base));
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(path, FileSystem::OpenMode::CreateExclusive, handle, 0600);
    if (error == 0) {
      m_path = std::move(path);
      m_handle = handle;
      return 0;
    }
    // Only a taken name is worth another try; the 101st such failure is returned like any other
    // error.
    if (error != AlreadyExistsOsError() || attempt >= 100) return error;
  }
}

int NewVersion::Write(const void* data, std::size_t size) {
  return WriteAll(m_fs, m_handle, data, size);
}

int NewVersion::TakeAttributesOf(FileSystem::Handle like) {
  return m_fs.CopyAttributes(like, m_handle);
}

int NewVersion::Sync() { return m_fs.Sync(m_handle); }

NewVersion::Replaced NewVersion::Replace(const std::filesystem::path& target,
                                         FileSystem::Handle held) {
  Replaced replaced;
  replaced.Error = m_fs.ReplaceHeld(m_path, target, held);
  replaced.Held = held;
  if (replaced.Error) return replaced;
  m_committed = true;
  m_fs.SyncFolder(FolderOf(target));
  return replaced;
}

int NewVersion::KeepAs(const std::filesystem::path& name) {
  // The handle is gone even when no name can be given, so nothing more can be written after a
  // failed call.
  CloseHandle();
  // A second name never replaces a file that took the name meanwhile; where there are no
  // second names, a rename gives it, once the name is seen to be free.
  int error = m_fs.Link(m_path, name);
  if (error == 0) {
    // The file already has its final name, so failing to drop the temporary one does not undo the
    // commit.
    m_fs.Remove(m_path);
  } else if (error != AlreadyExistsOsError()) {
    FileSystem::Status taken;
    error =
        m_fs.GetEntryStatus(name, taken) == 0 ? AlreadyExistsOsError() : m_fs.Rename(m_path, name);
  }
  if (error != 0) return error;
  m_committed = true;
  m_fs.SyncFolder(FolderOf(name));
  return 0;
}

FileSystem::Handle NewVersion::Release() noexcept {
  return std::exchange(m_handle, FileSystem::kNoHandle);
}

void NewVersion::CloseHandle() noexcept {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
}

void NewVersion::Discard() noexcept {
  // Closed before the removal, since Windows can refuse to delete an open file.
  CloseHandle();
  if (!m_committed && !m_path.empty()) m_fs.Remove(m_path);
  m_path.clear();
}
