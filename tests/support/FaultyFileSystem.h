#pragma once
// A file layer for tests that passes every call to the system's, except a chosen call that fails
// with a chosen operating system error code, or writes that stop after a number of bytes as if
// the disk were full. The failing call can be chosen by the file it is on, so that calls on other
// files (a journal looked for, a backup) do not shift which one fails.

#include <cstddef>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "support/ForwardingFileSystem.h"

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  enum class Call {
    None,
    Open,
    Read,
    Write,
    Sync,
    Close,
    GetStatus,
    Rename,
    Remove,
    Link,
    GetPathStatus,
    SetPosition,
    Truncate,
    SyncData,
    CopyAttributes,
    LockExclusive,
    Unlock,
    ListFolder,
    MakePrivateFolder
  };

  // The `occurrence`-th call of this kind (counted from 1) fails with osError. With `file`, only
  // calls on a file whose name ends so count: by its path, or by the handle it was opened as;
  // a rename or a link by the name it starts from ("in.clt", ".tmp" for a new version,
  // ".journal").
  void FailOn(Call call, int osError, int occurrence = 1, std::string file = {}) {
    m_call = call;
    m_error = osError;
    m_countdown = occurrence;
    m_file = std::move(file);
  }
  // The `occurrence`-th call of this kind throws std::bad_alloc, as memory running out inside it.
  void ThrowOutOfMemoryOn(Call call, int occurrence = 1) {
    m_outOfMemoryCall = call;
    m_outOfMemoryCountdown = occurrence;
  }
  // Writes store at most this many bytes in all; a write past it stores what still fits and then
  // nothing, like a full disk.
  void LimitWrittenBytes(std::size_t bytes) { m_writeBudget = bytes; }
  // The status of every plain file claims this size, whatever the file holds.
  void ReportSize(std::uint64_t size) { m_reportedSize = size; }
  void ReportRealSize() { m_reportedSize.reset(); }

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    if (Fails(Call::Open, path)) return m_error;
    const int error = Next().Open(path, mode, handle, permissions);
    if (error == 0) m_names[handle] = path.filename().string();
    return error;
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    if (Fails(Call::Read, handle)) return m_error;
    return Next().Read(handle, buffer, size, done);
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    if (Fails(Call::Write, handle)) return m_error;
    const std::size_t allowed = std::min(size, m_writeBudget);
    if (allowed == 0 && size > 0) {
      done = 0;
      return 0;
    }
    const int error = Next().Write(handle, buffer, allowed, done);
    m_writeBudget -= std::min(m_writeBudget, done);
    return error;
  }
  int Sync(Handle handle) override {
    return Fails(Call::Sync, handle) ? m_error : Next().Sync(handle);
  }
  int Close(Handle handle) override {
    // The real descriptor is released even when the close is made to fail.
    const bool fails = Fails(Call::Close, handle);
    m_names.erase(handle);
    const int error = Next().Close(handle);
    return fails ? m_error : error;
  }
  int GetStatus(Handle handle, Status& status) override {
    if (Fails(Call::GetStatus, handle)) return m_error;
    const int error = Next().GetStatus(handle, status);
    if (error == 0 && status.Regular && m_reportedSize) status.Size = *m_reportedSize;
    return error;
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return Fails(Call::Rename, from) ? m_error : Next().Rename(from, to);
  }
  // The rename of a save over the file it holds is a rename as well.
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    return Fails(Call::Rename, from) ? m_error : Next().ReplaceHeld(from, to, held);
  }
  int Remove(const std::filesystem::path& path) override {
    return Fails(Call::Remove, path) ? m_error : Next().Remove(path);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    return Fails(Call::Link, existing) ? m_error : Next().Link(existing, newPath);
  }
  int GetPathStatus(const std::filesystem::path& path, Status& status) override {
    return Fails(Call::GetPathStatus, path) ? m_error : Next().GetPathStatus(path, status);
  }
  int SetPosition(Handle handle, std::uint64_t offset) override {
    return Fails(Call::SetPosition, handle) ? m_error : Next().SetPosition(handle, offset);
  }
  int Truncate(Handle handle, std::uint64_t size) override {
    return Fails(Call::Truncate, handle) ? m_error : Next().Truncate(handle, size);
  }
  int SyncData(Handle handle) override {
    return Fails(Call::SyncData, handle) ? m_error : Next().SyncData(handle);
  }
  int CopyAttributes(Handle from, Handle to) override {
    return Fails(Call::CopyAttributes, to) ? m_error : Next().CopyAttributes(from, to);
  }
  int LockExclusive(Handle handle) override {
    return Fails(Call::LockExclusive, handle) ? m_error : Next().LockExclusive(handle);
  }
  int Unlock(Handle handle) override {
    return Fails(Call::Unlock, handle) ? m_error : Next().Unlock(handle);
  }
  int ListFolder(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return Fails(Call::ListFolder, folder) ? m_error : Next().ListFolder(folder, names);
  }
  int MakePrivateFolder(const std::filesystem::path& folder) override {
    return Fails(Call::MakePrivateFolder, folder) ? m_error : Next().MakePrivateFolder(folder);
  }

 private:
  bool Fails(Call call, const std::filesystem::path& path) {
    return Fails(call, path.filename().string());
  }
  bool Fails(Call call, Handle handle) {
    const auto named = m_names.find(handle);
    return Fails(call, named == m_names.end() ? std::string() : named->second);
  }
  bool Fails(Call call, const std::string& name) {
    if (call == m_outOfMemoryCall && m_outOfMemoryCountdown > 0 && --m_outOfMemoryCountdown == 0) {
      throw std::bad_alloc();
    }
    if (call != m_call || m_countdown <= 0 || !name.ends_with(m_file)) return false;
    return --m_countdown == 0;
  }

  Call m_call = Call::None;
  int m_error = 0;
  int m_countdown = 0;
  std::string m_file;
  std::map<Handle, std::string> m_names;  // the name each open handle was opened as
  Call m_outOfMemoryCall = Call::None;
  int m_outOfMemoryCountdown = 0;
  std::size_t m_writeBudget = std::numeric_limits<std::size_t>::max();
  std::optional<std::uint64_t> m_reportedSize;
};
