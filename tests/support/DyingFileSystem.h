#pragma once
// A file layer that ends the process part of the way through a rewrite in place of one file, as
// a kill would: as soon as the journal has its name (its temporary name not yet gone), after a
// number of bytes written over the file, or as the journal is removed (the rewrite complete).
// Until it is told when, it passes every call on.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <utility>

#include "registry/SiblingNames.h"
#include "support/ForwardingFileSystem.h"

class DyingFileSystem final : public ForwardingFileSystem {
 public:
  explicit DyingFileSystem(std::filesystem::path target) : m_target(std::move(target)) {}

  // Ends the process as soon as the journal has its name, by a second name of the file it was
  // written as.
  void DieAsTheJournalIsNamed() { m_moment = Moment::JournalNamed; }
  // Ends the process once this many bytes are written over the file.
  void DieAfter(std::size_t bytes) {
    m_moment = Moment::Written;
    m_bytes = bytes;
  }
  // Ends the process as the rewrite's journal is removed.
  void DieAsTheJournalGoes() { m_moment = Moment::JournalGoes; }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = ForwardingFileSystem::Open(path, mode, handle, permissions);
    if (error == 0 && mode == OpenMode::WriteOnly && path == m_target) m_rewritten = handle;
    return error;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    if (m_moment == Moment::Written && handle == m_rewritten) {
      const std::size_t allowed = std::min(size, m_bytes - m_written);
      const int error = ForwardingFileSystem::Write(handle, buffer, allowed, done);
      m_written += done;
      if (m_written >= m_bytes) ::_exit(0);
      return error;
    }
    return ForwardingFileSystem::Write(handle, buffer, size, done);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    const int error = ForwardingFileSystem::Link(existing, newPath);
    if (m_moment == Moment::JournalNamed && error == 0 &&
        newPath.string().ends_with(EndingOf(Sibling::Journal))) {
      ::_exit(0);
    }
    return error;
  }
  int Remove(const std::filesystem::path& path) override {
    if (m_moment == Moment::JournalGoes && path.string().ends_with(EndingOf(Sibling::Journal)))
      ::_exit(0);
    return ForwardingFileSystem::Remove(path);
  }

 private:
  enum class Moment { Never, JournalNamed, Written, JournalGoes };
  std::filesystem::path m_target;
  Moment m_moment = Moment::Never;
  std::size_t m_bytes = 0;
  Handle m_rewritten = kNoHandle;
  std::size_t m_written = 0;
};
