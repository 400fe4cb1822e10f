#include "registry/AtomicFile.h"

#include "registry/IoError.h"

std::filesystem::path AtomicFile::TemporaryPathFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

AtomicFile::AtomicFile(FileSystem& fs, const std::filesystem::path& path, std::string displayName)
    : m_fs(fs), m_displayName(std::move(displayName)) {
  if (const int error = m_fs.ResolveLinks(path, m_target)) ThrowOsError(error, m_displayName);

  // New files get the usual permissions less the umask; a replaced file keeps its own.
  unsigned permissions = 0666;
  bool keepPermissions = false;
  FileSystem::Handle existing = FileSystem::kNoHandle;
  const int openError = m_fs.Open(m_target, FileSystem::OpenMode::WriteOnly, existing, 0);
  if (openError == 0) {
    FileSystem::Status status;
    const int statusError = m_fs.GetStatus(existing, status);
    m_fs.Close(existing);
    if (statusError) ThrowOsError(statusError, m_displayName);
    if (!status.Regular) throw IoError(kIoAccessDenied, m_displayName);
    permissions = status.Permissions;
    keepPermissions = true;
  } else if (openError != NotFoundOsError()) {
    ThrowOsError(openError, m_displayName);
  }

  m_temporary = TemporaryPathFor(m_target);
  m_fs.Remove(m_temporary);  // a leftover of a save that never finished
  if (const int error =
          m_fs.Open(m_temporary, FileSystem::OpenMode::CreateExclusive, m_handle, permissions)) {
    m_handle = FileSystem::kNoHandle;
    ThrowOsError(error, m_displayName);
  }
  if (keepPermissions) {
    if (const int error = m_fs.SetPermissions(m_handle, permissions)) Fail(error);
  }
}

AtomicFile::~AtomicFile() {
  if (!m_finished) Discard();
}

void AtomicFile::Discard() noexcept {
  if (m_handle != FileSystem::kNoHandle) {
    m_fs.Close(m_handle);
    m_handle = FileSystem::kNoHandle;
  }
  if (!m_temporary.empty()) m_fs.Remove(m_temporary);
}

void AtomicFile::Fail(int osError) {
  Discard();
  m_finished = true;  // nothing left to discard
  ThrowOsError(osError, m_displayName);
}

void AtomicFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t done = 0;
    if (const int error = m_fs.Write(m_handle, bytes, size, done)) Fail(error);
    if (done == 0) {
      // A write that stores nothing and reports nothing: the medium is full.
      Discard();
      m_finished = true;
      throw IoError(kIoDiskFull, m_displayName);
    }
    bytes += done;
    size -= done;
  }
}

void AtomicFile::Commit(bool keepBackup) {
  if (const int error = m_fs.Sync(m_handle)) Fail(error);
  const FileSystem::Handle handle = m_handle;
  m_handle = FileSystem::kNoHandle;
  if (const int error = m_fs.Close(handle)) Fail(error);

  if (keepBackup) {
    // A second name for the old version, put in place by a rename as well, so that an older
    // backup is replaced only by a complete one.
    std::filesystem::path backup = m_target;
    backup += ".bak";
    const std::filesystem::path backupTemporary = TemporaryPathFor(backup);
    m_fs.Remove(backupTemporary);
    if (const int error = m_fs.Link(m_target, backupTemporary)) {
      if (error != NotFoundOsError()) Fail(error);
    } else if (const int renameError = m_fs.Rename(backupTemporary, backup)) {
      m_fs.Remove(backupTemporary);
      Fail(renameError);
    }
  }

  if (const int error = m_fs.Rename(m_temporary, m_target)) Fail(error);
  m_finished = true;
  // The new version is complete and in place; a folder that cannot be synced only means the
  // rename may not yet be on disk, and the old or the new version is there after a crash.
  m_fs.SyncFolder(m_target.parent_path());
}
