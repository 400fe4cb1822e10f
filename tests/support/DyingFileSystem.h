#pragma once
// A file layer that ends the process part of the way through a rewrite in place of one file, as
// a kill would: after a number of bytes written over the file, or as the journal is removed (the
// rewrite complete). Until it is told when, it passes every call on.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>

#include "support/ForwardingFileSystem.h"

class DyingFileSystem final : public ForwardingFileSystem {
 public:
  explicit DyingFileSystem(std::filesystem::path target) : m_target(std::move(target)) {}

  // Ends the process once this many bytes are written over the file.
  void DieAfter(std::size_t bytes) {
    m_armed = true;
    m_bytes = bytes;
  }
  // Ends the process as the rewrite's journal is removed.
  void DieAsTheJournalGoes() {
    m_armed = true;
    m_bytes.reset();
  }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = ForwardingFileSystem::Open(path, mode, handle, permissions);
    if (error == 0 && mode == OpenMode::WriteOnly && path == m_target) m_rewritten = handle;
    return error;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    if (m_armed && handle == m_rewritten && m_bytes) {
      const std::size_t allowed = std::min(size, *m_bytes - m_written);
      const int error = ForwardingFileSystem::Write(handle, buffer, allowed, done);
      m_written += done;
      if (m_written >= *m_bytes) ::_exit(0);
      return error;
    }
    return ForwardingFileSystem::Write(handle, buffer, size, done);
  }
  int Remove(const std::filesystem::path& path) override {
    if (m_armed && !m_bytes && path.string().ends_with(".journal")) ::_exit(0);
    return ForwardingFileSystem::Remove(path);
  }

 private:
  std::filesystem::path m_target;
  bool m_armed = false;
  std::optional<std::size_t> m_bytes;
  Handle m_rewritten = kNoHandle;
  std::size_t m_written = 0;
};
