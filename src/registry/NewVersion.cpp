#include "registry/NewVersion.h"

#include <algorithm>
#include <random>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"

namespace {

constexpr char kTemporaryMark[] = ".~";
constexpr std::size_t kRandomLetters = 8;
constexpr char kTemporaryEnd[] = ".tmp";
constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string TemporaryName(const std::string& base) {
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = base + kTemporaryMark;
  for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(random)];
  return name + kTemporaryEnd;
}

bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::size_t mark = sizeof kTemporaryMark - 1;
  const std::size_t end = sizeof kTemporaryEnd - 1;
  if (name.size() != base.size() + mark + kRandomLetters + end || !name.starts_with(base) ||
      name.compare(base.size(), mark, kTemporaryMark) != 0 || !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  const auto letters = name.begin() + static_cast<std::ptrdiff_t>(base.size() + mark);
  return std::all_of(letters, letters + kRandomLetters, IsLetter);
}

int NewVersion::Create(const std::filesystem::path& folder, const std::string& base) {
  Discard();
  m_committed = false;
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = folder / PathOfUtf8(TemporaryName(base));
    FileSystem::Handle handle = FileSystem::kNoHandle;
    const int error = m_fs.Open(path, FileSystem::OpenMode::CreateExclusive, handle, 0600);
    if (error == 0) {
      m_path = std::move(path);
      m_handle = handle;
      return 0;
    }
    if (error != AlreadyExistsOsError() || attempt >= 100) return error;
  }
}

void NewVersion::Write(const void* data, std::size_t size) {
  WriteFully(m_fs, m_handle, data, size, m_errorName);
}

int NewVersion::TakeAttributesOf(FileSystem::Handle like) {
  return m_fs.CopyAttributes(like, m_handle);
}

void NewVersion::Sync() {
  if (const int error = m_fs.Sync(m_handle)) ThrowOsError(error, m_errorName);
}

int NewVersion::Replace(const std::filesystem::path& target, FileSystem::Handle& held) {
  if (const int error = m_fs.ReplaceHeld(m_path, target, held)) return error;
  m_committed = true;
  m_fs.SyncFolder(FolderOf(target));
  return 0;
}

int NewVersion::KeepAs(const std::filesystem::path& name) {
  CloseHandle();
  // A second name never replaces a file that took the name meanwhile; where there are no
  // second names, a rename gives it, once the name is seen to be free.
  int error = m_fs.Link(m_path, name);
  if (error == 0) {
    m_fs.Remove(m_path);
  } else if (error != AlreadyExistsOsError()) {
    FileSystem::Status taken;
    error =
        m_fs.GetEntryStatus(name, taken) == 0 ? AlreadyExistsOsError() : m_fs.Rename(m_path, name);
  }
  if (error != 0) return error;
  m_committed = true;
  m_fs.SyncFolder(FolderOf(name));
  return 0;
}

int NewVersion::RenameTo(const std::filesystem::path& name) {
  CloseHandle();
  if (const int error = m_fs.Rename(m_path, name)) return error;
  m_committed = true;
  m_fs.SyncFolder(FolderOf(name));
  return 0;
}

FileSystem::Handle NewVersion::Release() noexcept {
  return std::exchange(m_handle, FileSystem::kNoHandle);
}

void NewVersion::CloseHandle() noexcept {
  if (m_handle != FileSystem::kNoHandle) m_fs.Close(std::exchange(m_handle, FileSystem::kNoHandle));
}

void NewVersion::Discard() noexcept {
  CloseHandle();
  if (!m_committed && !m_path.empty()) m_fs.Remove(m_path);
  m_path.clear();
}
