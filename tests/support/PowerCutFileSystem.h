#pragma once
// A file layer that records what a change does to the files of one folder, so that a test can
// see what the disk would hold had the power gone after any step of it. Every call passes on to
// the system's layer (the change really happens); from Start on, each step that changes a file
// of the folder is recorded: a write (its bytes), a cut, a new file, a second name, a rename, a
// removal, a flush of a file (Sync, SyncData) and a flush of the folder.
//
// What a power cut after step n leaves (CutAfter):
//   - what was flushed before it stays: a file's writes and cuts before a flush of that file,
//     and the folder's names as they were at its last flush;
//   - each sector (512 bytes) written since its file's last flush holds one of its versions
//     since then, chosen at random: none of the writes (lost), any one of them (so writes land
//     in any order), or the last (kept); sectors are independent, so a write may be torn;
//   - the file's size is one of the sizes it had since its last flush;
//   - each change of a name since the folder's last flush is kept or lost, at random.
// A kill of the process is the cut where every step is kept (KillAfter).

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "support/ForwardingFileSystem.h"
#include "support/TestFiles.h"

class PowerCutFileSystem final : public ForwardingFileSystem {
 public:
  static constexpr std::size_t kSector = 512;

  explicit PowerCutFileSystem(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  // From now on steps are recorded; the folder's files as they are now are on the disk.
  void Start() {
    m_steps.clear();
    m_files.clear();
    m_names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
      struct stat status {};
      if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &status) != 0) continue;
      m_names[entry.path().filename().string()] = status.st_ino;
      m_files[status.st_ino] = File{ReadBytes(entry.path()), status.st_mode & 07777};
    }
  }
  std::size_t Steps() const noexcept { return m_steps.size(); }
  // What the steps did, one a line, for a failing test's message.
  std::string Describe() const;

  // Writes into `into`, an empty folder, what the disk holds after a power cut that came after
  // the first `steps` steps, the unflushed ones chosen by `random`.
  void CutAfter(std::size_t steps, std::mt19937& random, const std::filesystem::path& into) const {
    Replay(steps, &random, into);
  }
  // The same after a kill: every step before it is kept.
  void KillAfter(std::size_t steps, const std::filesystem::path& into) const {
    Replay(steps, nullptr, into);
  }
  // Whether a step wrote below `offset` in the file the folder named `name` when recording
  // began.
  bool WroteBelow(const std::string& name, std::uint64_t offset) const;

  int Open(const std::filesystem::path& path, OpenMode mode, Handle& handle,
           unsigned permissions) override {
    const int error = ForwardingFileSystem::Open(path, mode, handle, permissions);
    if (error != 0 || !Inside(path)) return error;
    Status status;
    if (Next().GetStatus(handle, status) != 0) return error;
    m_handles[handle] = Opened{status.FileNumber, 0};
    if (mode == OpenMode::CreateExclusive) {
      Record(Create{path.filename().string(), status.FileNumber, status.Permissions});
    }
    return error;
  }
  int Close(Handle handle) override {
    m_handles.erase(handle);
    return ForwardingFileSystem::Close(handle);
  }
  int SetPosition(Handle handle, std::uint64_t offset) override {
    if (auto found = m_handles.find(handle); found != m_handles.end()) found->second.At = offset;
    return ForwardingFileSystem::SetPosition(handle, offset);
  }
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override {
    const int error = ForwardingFileSystem::Read(handle, buffer, size, done);
    if (auto found = m_handles.find(handle); found != m_handles.end()) found->second.At += done;
    return error;
  }
  int Write(Handle handle, const void* buffer, std::size_t size, std::size_t& done) override {
    const int error = ForwardingFileSystem::Write(handle, buffer, size, done);
    if (auto found = m_handles.find(handle); found != m_handles.end() && done > 0) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      Record(WriteStep{found->second.File, found->second.At, Bytes(bytes, bytes + done)});
      found->second.At += done;
    }
    return error;
  }
  int Truncate(Handle handle, std::uint64_t size) override {
    const int error = ForwardingFileSystem::Truncate(handle, size);
    if (auto found = m_handles.find(handle); found != m_handles.end() && error == 0) {
      Record(Cut{found->second.File, size});
    }
    return error;
  }
  int Sync(Handle handle) override { return Flushed(handle, ForwardingFileSystem::Sync(handle)); }
  int SyncData(Handle handle) override {
    return Flushed(handle, ForwardingFileSystem::SyncData(handle));
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const int error = ForwardingFileSystem::Rename(from, to);
    if (error == 0 && Inside(from)) Record(Rename_{from.filename(), to.filename()});
    return error;
  }
  int ReplaceHeld(const std::filesystem::path& from, const std::filesystem::path& to,
                  Handle& held) override {
    const int error = ForwardingFileSystem::ReplaceHeld(from, to, held);
    if (error == 0 && Inside(from)) Record(Rename_{from.filename(), to.filename()});
    return error;
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& newPath) override {
    const int error = ForwardingFileSystem::Link(existing, newPath);
    if (error == 0 && Inside(newPath)) Record(Link_{existing.filename(), newPath.filename()});
    return error;
  }
  int Remove(const std::filesystem::path& path) override {
    const int error = ForwardingFileSystem::Remove(path);
    if (error == 0 && Inside(path)) Record(Remove_{path.filename()});
    return error;
  }
  int SyncFolder(const std::filesystem::path& folder) override {
    const int error = ForwardingFileSystem::SyncFolder(folder);
    if (error == 0 && Inside(folder / "x")) Record(FolderFlush{});
    return error;
  }

 private:
  using Inode = std::uint64_t;
  struct File {
    Bytes Data;
    unsigned Mode = 0600;
  };
  struct Opened {
    Inode File;
    std::uint64_t At;
  };
  struct WriteStep {
    Inode File;
    std::uint64_t At;
    Bytes Data;
  };
  struct Cut {
    Inode File;
    std::uint64_t Size;
  };
  struct Flush {
    Inode File;
  };
  struct Create {
    std::string Name;
    Inode File;
    unsigned Mode;
  };
  struct Link_ {
    std::string From, To;
  };
  struct Rename_ {
    std::string From, To;
  };
  struct Remove_ {
    std::string Name;
  };
  struct FolderFlush {};
  using Step = std::variant<WriteStep, Cut, Flush, Create, Link_, Rename_, Remove_, FolderFlush>;

  bool Inside(const std::filesystem::path& path) const {
    return std::filesystem::weakly_canonical(path).parent_path() ==
           std::filesystem::weakly_canonical(m_folder);
  }
  void Record(Step step) { m_steps.push_back(std::move(step)); }
  int Flushed(Handle handle, int error) {
    if (auto found = m_handles.find(handle); found != m_handles.end() && error == 0) {
      Record(Flush{found->second.File});
    }
    return error;
  }
  void Replay(std::size_t steps, std::mt19937* random, const std::filesystem::path& into) const;
  // The file's bytes after the cut: its flushed steps, then its unflushed ones as chosen.
  Bytes FileAfter(Inode file, std::size_t steps, std::mt19937* random, int way) const;
  // For each sector written after the file's flush at step `flushed`: how many of its writes
  // before step `steps` it keeps.
  std::map<std::uint64_t, std::size_t> VersionsKept(Inode file, std::size_t flushed,
                                                    std::size_t steps, std::mt19937* random,
                                                    int way) const;
  // The names after the cut: the flushed ones, then each unflushed change kept or lost.
  std::map<std::string, Inode> NamesAfter(std::size_t steps, std::mt19937* random, int way,
                                          std::map<Inode, unsigned>& modes) const;

  std::filesystem::path m_folder;
  std::vector<Step> m_steps;
  std::map<Inode, File> m_files;
  std::map<std::string, Inode> m_names;
  std::map<Handle, Opened> m_handles;
};
