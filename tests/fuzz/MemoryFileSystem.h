/*
 * Keeps file contents in one map from path to bytes and open handles in another, each handle
 * holding a path and a position. Calls on a handle first find its path, then look the bytes up in
 * Files again, so what a test puts in Files directly is seen at once. Failures come back as errno
 * values, but a handle that is not open, or whose file was removed, makes the lookup throw
 * instead.
 */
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
  // Keys are compared as spelled: "in.clt" and "./in.clt" would be two files.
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
    // The inner min keeps the unsigned subtraction from wrapping when the position is past the
    // end. With 10 bytes, position 8 and size 4 this gives 2; at position 12 it gives 0, the end
    // of the file.
    done = std::min(size, bytes.size() - std::min(bytes.size(), file.Position));
    if (done) std::memcpy(buffer, bytes.data() + file.Position, done);
    file.Position += done;
    return 0;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    auto& file = m_open.at(handle);
    auto& bytes = Files.at(file.Path);
    // Grows the file but never shrinks it: 4 bytes at position 8 of 10 make 12. A gap left by a
    // position past the end is filled with zeros.
    bytes.resize(std::max(bytes.size(), file.Position + size));
    if (size) std::memcpy(bytes.data() + file.Position, buffer, size);
    file.Position += size;
    done = size;
    return 0;
  }
  int Sync(Handle) override { return 0; }
  int Close(Handle handle) override { return m_open.erase(handle) ? 0 : EBADF; }
  int GetStatus(Handle handle, Status& status) override {
    const auto& path = m_open.at(handle).Path;
    status = Status{};
    status.Regular = true;
    status.Size = Files.at(path).size();
    status.Permissions = 0644;
    status.FileNumber = NumberOf(path);
    return 0;
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    auto found = Files.find(from);
    if (found == Files.end()) return ENOENT;
    Files[to] = std::move(found->second);
    Files.erase(from);
    // Handles find their bytes by path, so those open on the old name must follow the file, or
    // their next call would look up a name that is gone.
    for (auto& [handle, file] : m_open) {
      if (file.Path == from) file.Path = to;
    }
    return 0;
  }
  int Remove(const std::filesystem::path& path) override { return Files.erase(path) ? 0 : ENOENT; }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    if (!Files.count(existing)) return ENOENT;
    if (Files.count(newPath)) return EEXIST;
    // The new name gets a copy of the bytes, so later writes under one name do not show under the
    // other.
    Files[newPath] = Files[existing];
    return 0;
  }
  int SyncFolder(const std::filesystem::path&) override { return 0; }
  int ResolveLinks(const std::filesystem::path& path, std::filesystem::path& target) override {
    target = path;
    return 0;
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    const auto found = Files.find(path);
    if (found == Files.end()) return ENOENT;
    status = Status{};
    status.Regular = true;
    status.Size = found->second.size();
    status.Permissions = 0644;
    status.FileNumber = NumberOf(path);
    return 0;
  }
  int SetPosition(Handle handle, std::uint64_t offset) override {
    m_open.at(handle).Position = static_cast<std::size_t>(offset);
    return 0;
  }
  int Truncate(Handle handle, std::uint64_t size) override {
    // Positions stay where they were, so a handle may now stand past the end.
    Files.at(m_open.at(handle).Path).resize(static_cast<std::size_t>(size));
    return 0;
  }
  int SyncData(Handle) override { return 0; }
  int CopyAttributes(Handle, Handle) override { return 0; }
  int LockExclusive(Handle) override { return ENOLCK; }  // no locks here
  int Unlock(Handle) override { return ENOLCK; }
  int ListFolder(const std::filesystem::path&, std::vector<std::string>& names) override {
    names.clear();
    for (const auto& [path, bytes] : Files) names.push_back(path.filename().string());
    return 0;
  }
  int MakePrivateFolder(const std::filesystem::path&) override { return EROFS; }

  // Handles still open: a load or a save that forgot to close one.
  std::size_t OpenCount() const { return m_open.size(); }

 private:
  // Files are told apart by their names; a file moved by a rename takes the new name's number.
  static std::uint64_t NumberOf(const std::filesystem::path& path) {
    return std::hash<std::string>{}(path.string());
  }
  struct OpenFile {
    std::filesystem::path Path;
    std::size_t Position = 0;
  };
  // Counts up and is never reused, so a handle once closed stays unknown and a second Close gives
  // EBADF.
  Handle m_nextHandle = 3;
  std::map<Handle, OpenFile> m_open;
};
