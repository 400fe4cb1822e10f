/*
 * Each override hands its arguments to the wrapped layer and returns that layer's result
 * unchanged; the wrapped layer fills in out-parameters such as the handle, the byte count and the
 * status directly. A derived layer acts before or after a call by overriding it, and then goes on
 * through Next() or through this class's version of the call. Since the constructor takes another
 * layer, several can be stacked.
 */
#pragma once
// A file layer that passes every call on to another one, the system's unless told otherwise. A
// test's file layer derives from it and overrides only the calls it changes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "registry/FileSystem.h"

class ForwardingFileSystem : public FileSystem {
 public:
  // The next layer is held by reference and not owned, so it must outlive this object.
  explicit ForwardingFileSystem(FileSystem& next = SystemFileSystem()) : m_next(next) {}

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    return m_next.Open(path, mode, handle, permissions);
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    return m_next.Read(handle, buffer, size, done);
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    return m_next.Write(handle, buffer, size, done);
  }
  int Sync(Handle handle) override { return m_next.Sync(handle); }
  int Close(Handle handle) override { return m_next.Close(handle); }
  int GetStatus(Handle handle, Status& status) override { return m_next.GetStatus(handle, status); }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return m_next.Rename(from, to);
  }
  // Goes on as a call of its own, not through Rename. A derived layer that overrides only Rename
  // does not see the replacements made here, so one that watches or fails renames has to override
  // both.
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    return m_next.ReplaceHeld(from, to, held);
  }
  int Remove(const std::filesystem::path& path) override { return m_next.Remove(path); }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return m_next.Link(existing, newPath);
  }
  int SyncFolder(const std::filesystem::path& folder) override { return m_next.SyncFolder(folder); }
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    return m_next.ResolveLinks(path, target);
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    return m_next.GetPathStatus(path, status);
  }
  int GetEntryStatus(const std::filesystem::path& path, Status& status) override {
    return m_next.GetEntryStatus(path, status);
  }
  int SetPosition(Handle handle, std::uint64_t offset) override {
    return m_next.SetPosition(handle, offset);
  }
  int Truncate(Handle handle, std::uint64_t size) override { return m_next.Truncate(handle, size); }
  // Separate from Sync in the same way: a layer that counts or fails flushes of a file must
  // override each of the two.
  int SyncData(Handle handle) override { return m_next.SyncData(handle); }
  int CopyAttributes(Handle from, Handle to) override { return m_next.CopyAttributes(from, to); }
  int ShareLike(Handle from, Handle to) override { return m_next.ShareLike(from, to); }
  int LockExclusive(Handle handle) override { return m_next.LockExclusive(handle); }
  int ProbeLock(Handle handle, LockHolder& holder) override {
    return m_next.ProbeLock(handle, holder);
  }
  int Unlock(Handle handle) override { return m_next.Unlock(handle); }
  int ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return m_next.ListFolder(folder, names);
  }
  int MakePrivateFolder(const std::filesystem::path& folder) override {
    return m_next.MakePrivateFolder(folder);
  }

 protected:
  // Leads past the derived class's overrides. Calling its own Read from inside its Read would come
  // back to the same override instead of reaching the layer below.
  FileSystem& Next() const noexcept { return m_next; }

 private:
  FileSystem& m_next;
};
