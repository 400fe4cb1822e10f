#pragma once
// A file layer that passes every call on to another one, the system's unless told otherwise. A
// test's file layer derives from it and overrides only the calls it changes.

#include <filesystem>

#include "registry/FileSystem.h"

class ForwardingFileSystem : public FileSystem {
 public:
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
  int SetPermissions(Handle handle, unsigned permissions) override {
    return m_next.SetPermissions(handle, permissions);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return m_next.Rename(from, to);
  }
  int Remove(const std::filesystem::path& path) override { return m_next.Remove(path); }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return m_next.Link(existing, newPath);
  }
  int SyncFolder(const std::filesystem::path& folder) override { return m_next.SyncFolder(folder); }
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    return m_next.ResolveLinks(path, target);
  }

 protected:
  FileSystem& Next() const noexcept { return m_next; }

 private:
  FileSystem& m_next;
};
