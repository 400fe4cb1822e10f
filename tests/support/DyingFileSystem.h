#pragma once
// A file layer that cuts a rewrite in place of one file short, as a kill or a failing medium
// would: as soon as the journal has its name (its temporary name not yet gone), after a number of
// bytes written over the file, or as the journal is removed (the rewrite complete). Then it
// either ends the process (a kill) or stops for good (every call fails but closing, so that what
// is on disk stays as a kill leaves it while the test goes on). Until it is told when, it passes
// every call on, to the system's layer or another test layer.
//
// The bytes counted are those written to the file, through any handle of it, while a journal
// exists: a rewrite in place writes over the file only under its journal, however it opens the
// file, and an addition, which needs none, is never counted.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <set>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/SiblingNames.h"
#include "support/ForwardingFileSystem.h"
#include "support/OsErrors.h"

class DyingFileSystem final : public ForwardingFileSystem {
 public:
  enum class Ending {
    Exit,  // the process ends, with status 0
    Stop,  // every later call fails, but closing
  };

  explicit DyingFileSystem(std::filesystem::path target, FileSystem& next = SystemFileSystem(),
                           Ending ending = Ending::Exit)
      : ForwardingFileSystem(next), m_target(std::move(target)), m_ending(ending) {}

  // Cut as soon as the journal has its name, by a second name of the file it was written as.
  void DieAsTheJournalIsNamed() { m_moment = Moment::JournalNamed; }
  // Cut once this many bytes are written over the file.
  void DieAfter(std::size_t bytes) {
    m_moment = Moment::Written;
    m_bytes = bytes;
  }
  // Cut as the rewrite's journal is removed.
  void DieAsTheJournalGoes() { m_moment = Moment::JournalGoes; }
  // Whether it was cut (Ending::Stop).
  bool Stopped() const noexcept { return m_stopped; }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (m_stopped) return oserror::kDeviceFailure;
    const int error = ForwardingFileSystem::Open(path, mode, handle, permissions);
    if (error == 0 && mode != OpenMode::ReadOnly && OfTarget(handle)) m_ofTarget.insert(handle);
    return error;
  }
  int Close(Handle handle) override {
    m_ofTarget.erase(handle);
    return ForwardingFileSystem::Close(handle);
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    if (m_stopped) return oserror::kDeviceFailure;
    if (m_moment != Moment::Written || m_journals.empty() || !m_ofTarget.contains(handle)) {
      return ForwardingFileSystem::Write(handle, buffer, size, done);
    }
    const std::size_t allowed = std::min(size, m_bytes - m_written);
    const int error = ForwardingFileSystem::Write(handle, buffer, allowed, done);
    m_written += done;
    if (m_written >= m_bytes) Cut();
    return error;
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    if (m_stopped) return oserror::kDeviceFailure;
    const int error = ForwardingFileSystem::Link(existing, newPath);
    if (error == 0) Named(newPath);
    return error;
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (m_stopped) return oserror::kDeviceFailure;
    const int error = ForwardingFileSystem::Rename(from, to);
    if (error == 0) Named(to);
    return error;
  }
  int Remove(const std::filesystem::path& path) override {
    if (m_stopped) return oserror::kDeviceFailure;
    if (IsJournal(path)) {
      if (m_moment == Moment::JournalGoes) {
        Cut();
        return oserror::kDeviceFailure;
      }
      m_journals.erase(path);
    }
    return ForwardingFileSystem::Remove(path);
  }

  // Once stopped, nothing else reaches the files either.
  int Read(Handle h, void* buffer, std::size_t size, std::size_t& done) override {
    return m_stopped ? oserror::kDeviceFailure : Next().Read(h, buffer, size, done);
  }
  int Sync(Handle h) override { return m_stopped ? oserror::kDeviceFailure : Next().Sync(h); }
  int SyncData(Handle h) override {
    return m_stopped ? oserror::kDeviceFailure : Next().SyncData(h);
  }
  int GetStatus(Handle h, Status& status) override {
    return m_stopped ? oserror::kDeviceFailure : Next().GetStatus(h, status);
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    return m_stopped ? oserror::kDeviceFailure : Next().GetPathStatus(path, status);
  }
  int GetEntryStatus(const std::filesystem::path& path, Status& status) override {
    return m_stopped ? oserror::kDeviceFailure : Next().GetEntryStatus(path, status);
  }
  int SetPosition(Handle h, std::uint64_t offset) override {
    return m_stopped ? oserror::kDeviceFailure : Next().SetPosition(h, offset);
  }
  int Truncate(Handle h, std::uint64_t size) override {
    return m_stopped ? oserror::kDeviceFailure : Next().Truncate(h, size);
  }
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    return m_stopped ? oserror::kDeviceFailure : Next().ReplaceHeld(from, to, held);
  }

 private:
  enum class Moment { Never, JournalNamed, Written, JournalGoes };

  static bool IsJournal(const std::filesystem::path& path) {
    return path.string().ends_with(EndingOf(Sibling::Journal));
  }
  // Whether the handle is of the file the target names (by the file, not by how it was opened).
  bool OfTarget(Handle handle) {
    Status opened;
    Status named;
    return Next().GetStatus(handle, opened) == 0 && Next().GetPathStatus(m_target, named) == 0 &&
           SameFile(opened, named);
  }
  void Named(const std::filesystem::path& path) {
    if (!IsJournal(path)) return;
    m_journals.insert(path);
    if (m_moment == Moment::JournalNamed) Cut();
  }
  void Cut() {
    if (m_ending == Ending::Exit) ::_exit(0);
    m_stopped = true;
  }

  std::filesystem::path m_target;
  Ending m_ending;
  Moment m_moment = Moment::Never;
  std::size_t m_bytes = 0;
  std::set<Handle> m_ofTarget;
  std::set<std::filesystem::path> m_journals;
  std::size_t m_written = 0;
  bool m_stopped = false;
};
