#pragma once
// A file layer held in memory, so that a fuzz target can load and save thousands of registers a
// second without touching the disk. One folder, no links, no permissions that refuse anything.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "registry/FileSystem.h"

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::filesystem::path, std::vector<unsigned char>> Files;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle, unsigned) override {
    const bool exists = Files.count(path) != 0;
    if (mode == OpenMode::CreateExclusive) {
      if (exists) return EEXIST;
      Files[path];
    } else if (!exists) {
      return ENOENT;
    }
    handle = m_nextHandle++;
    m_open[handle] = {path, 0};
    return 0;
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    auto& file = m_open.at(handle);
    const auto& bytes = Files.at(file.Path);
    done = std::min(size, bytes.size() - std::min(bytes.size(), file.Position));
    if (done) std::memcpy(buffer, bytes.data() + file.Position, done);
    file.Position += done;
    return 0;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    auto& file = m_open.at(handle);
    auto& bytes = Files.at(file.Path);
    bytes.resize(std::max(bytes.size(), file.Position + size));
    if (size) std::memcpy(bytes.data() + file.Position, buffer, size);
    file.Position += size;
    done = size;
    return 0;
  }
  int Sync(Handle) override { return 0; }
  int Close(Handle handle) override { return m_open.erase(handle) ? 0 : EBADF; }
  int GetStatus(Handle handle, Status& status) override {
    status.Regular = true;
    status.Size = Files.at(m_open.at(handle).Path).size();
    status.Permissions = 0644;
    return 0;
  }
  int SetPermissions(Handle, unsigned) override { return 0; }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    auto found = Files.find(from);
    if (found == Files.end()) return ENOENT;
    Files[to] = std::move(found->second);
    Files.erase(from);
    return 0;
  }
  int Remove(const std::filesystem::path& path) override { return Files.erase(path) ? 0 : ENOENT; }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    if (!Files.count(existing)) return ENOENT;
    if (Files.count(newPath)) return EEXIST;
    Files[newPath] = Files[existing];
    return 0;
  }
  int SyncFolder(const std::filesystem::path&) override { return 0; }
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    target = path;
    return 0;
  }

  // Handles still open: a load or a save that forgot to close one.
  std::size_t OpenCount() const { return m_open.size(); }

 private:
  struct OpenFile {
    std::filesystem::path Path;
    std::size_t Position = 0;
  };
  Handle m_nextHandle = 3;
  std::map<Handle, OpenFile> m_open;
};
