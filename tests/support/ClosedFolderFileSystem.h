#pragma once
// A file layer in which one folder takes no new names, as one this user may not write (root may
// write any): making a file there, giving a file a second name there and renaming one into it
// are refused as access denied. Files already there are read and written as usual.

#include <filesystem>
#include <utility>

#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"

class ClosedFolderFileSystem : public ForwardingFileSystem {
 public:
  // An empty folder closes none.
  explicit ClosedFolderFileSystem(std::filesystem::path closed = {},
                                  FileSystem& next = SystemFileSystem())
      : ForwardingFileSystem(next), m_closed(std::move(closed)) {}

  void TakeNoNewNamesIn(std::filesystem::path folder) { m_closed = std::move(folder); }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (mode == OpenMode::CreateExclusive && Closed(path)) return oserror::kAccessDenied;
    return ForwardingFileSystem::Open(path, mode, handle, permissions);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return Closed(newPath) ? oserror::kAccessDenied : ForwardingFileSystem::Link(existing, newPath);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return Closed(to) ? oserror::kAccessDenied : ForwardingFileSystem::Rename(from, to);
  }

 private:
  bool Closed(const std::filesystem::path& path) const {
    return !m_closed.empty() &&
           std::filesystem::absolute(path).parent_path() == std::filesystem::absolute(m_closed);
  }
  std::filesystem::path m_closed;
};
