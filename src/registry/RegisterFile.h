#pragma once
// The data file as the register holds it for a whole run.
//
// Its states, and the calls that move between them:
//   handle     the file open for reading and writing, or none (no file at start-up, or let go
//              by a copy that only reads);
//   lock       the system's lock, held through the handle by the one copy that may write;
//   read-only  another copy holds the lock: nothing is written for the rest of the run;
//   last seen  what the file was (which file, size, time of change) when this program last read
//              it whole or wrote it; nothing before that. A file that is not what was last seen
//              is kept as a backup before it is written over;
//   in step    the file holds exactly the register, so an addition may be appended to it.
//
//   Open           none -> handle, lock or read-only; an interrupted rewrite is rolled back first
//   NoteLoaded     -> last seen, and in step when the file held only whole records
//   TakeLock       (before every write) a copy without a handle opens the file, or makes it
//                  empty, and takes its lock; read-only throws RegisterReadOnly
//   Rewrite        lock -> a new whole file, last seen and in step
//   TryAppend      in step -> in step, one record longer
//   LetGoWhenReadOnly  read-only -> no handle
//
// A new version is written beside the file under a name of its own and put in place with one
// rename, so the file is always its old or its new version. Where that would change who the file
// belongs to or who may use it, where the file has several names, or where its folder takes no
// new names, the file is rewritten in place instead, under a journal of its old bytes: a kill
// during the rewrite leaves the journal, and the next open puts the old bytes back.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "registry/FileSystem.h"
#include "registry/RegisterBackups.h"

// What the user reads when another copy of the program holds the register.
inline constexpr char kRegisterOpenElsewhereMessage[] =
    "Реестр открыт в другой копии программы, поэтому здесь он открыт только для чтения: "
    "добавлять и удалять предприятия нельзя.";

// Raised by every change refused because another copy of the program holds the register, or
// because of a journal this user may not apply, with the reason.
class RegisterReadOnly final : public std::runtime_error {
 public:
  explicit RegisterReadOnly(const std::string& reason = kRegisterOpenElsewhereMessage)
      : std::runtime_error(reason) {}
};

class RegisterFile final {
 public:
  // Writes bytes to the new version; the producer calls it as often as it likes.
  using Sink = std::function<void(const void* data, std::size_t size)>;
  using Producer = std::function<void(const Sink& write)>;

  struct Opened {
    FileSystem::Status Status;  // of the file as it is to be read
    std::string Notice;         // a rewrite that was interrupted was undone first; empty when none
  };
  struct Rewritten {
    // The file written over was not what this program last read or wrote, and no backup was
    // asked for: it was kept here all the same.
    std::optional<std::filesystem::path> UnseenKeptAs;
  };

  RegisterFile(FileSystem& fs, std::filesystem::path path);
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  // Closing the handle lets the lock go.
  ~RegisterFile();

  // Called after each block of a copy or a restore.
  void SetWorkTicker(std::function<void()> ticker) { m_backups.SetWorkTicker(std::move(ticker)); }

  // Opens the data file for reading and writing and takes its lock. Throws the IoError of the
  // open. When another copy holds the lock the file is still opened, for reading only.
  Opened Open();
  FileSystem::Handle Handle() const noexcept { return m_handle; }
  // The file as it was loaded, whole; inStep when it held whole records only.
  void NoteLoaded(const FileSystem::Status& status, bool inStep);

  // Another copy of the program holds the register, or a journal this user may not apply lies
  // beside it: nothing is written, for the reason given.
  bool ReadOnly() const noexcept { return m_readOnly; }
  const std::string& ReadOnlyReason() const noexcept { return m_readOnlyReason; }
  // The user has read the notice of an undone rewrite: its journal goes.
  void NoticeShown() noexcept { m_backups.NoticeShown(); }
  // A copy that only reads lets go of the file once its load is over, so that it never keeps the
  // writing copy from replacing it (Windows refuses to replace a file that is open).
  void LetGoWhenReadOnly() noexcept;
  // Makes sure this copy holds the register's lock before it writes: a copy that started
  // without the file opens it now, or makes it, empty. Throws RegisterReadOnly when another
  // copy holds it, or the IoError of making the file. Answers the notice of a rewrite rolled
  // back, empty when none.
  std::string TakeLock();

  // Writes the whole register anew, the way chosen before anything is touched. With keepBackup
  // the file's current bytes stay under a backup name first, as they do when the file is not
  // what was last seen. On any failure the file is as it was, and no temporary file is left.
  Rewritten Rewrite(const Producer& produce, bool keepBackup);

  // Appends bytes to the file and forces them to disk, when the file on disk is exactly what
  // this program last read or wrote; answers false, touching nothing, when it is not. A failed
  // append cuts the file back to its old length before the error is thrown.
  bool TryAppend(const void* data, std::size_t size);

  // Whether a name in the folder is a temporary file of the file named `fileName`.
  static bool IsTemporaryName(const std::string& name, const std::string& fileName);

 private:
  enum class Way {
    Rename,   // a new version beside the file, renamed over it
    InPlace,  // the file itself rewritten, under a journal
  };
  struct Existing;

  Way ChooseWay(const std::filesystem::path& target, const Existing& existing);
  void WriteByRename(const std::filesystem::path& target, Existing& existing,
                     const Producer& produce, bool keepBackup, Rewritten& result);
  void WriteInPlace(const std::filesystem::path& target, Existing& existing,
                    const Producer& produce, bool keepBackup, Rewritten& result);
  std::filesystem::path Resolve() const;
  // Whether the file is what this program last read or wrote.
  bool Seen(const FileSystem::Status& status) const noexcept;
  void Remember(FileSystem::Handle handle) noexcept;
  void Adopt(FileSystem::Handle handle) noexcept;
  void Forget() noexcept {
    m_inStep = false;
    m_seen.reset();
  }
  [[noreturn]] void Throw(int osError) const;

  FileSystem& m_fs;
  std::filesystem::path m_path;
  std::string m_name;
  RegisterBackups m_backups;
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  bool m_readOnly = false;
  std::string m_readOnlyReason = kRegisterOpenElsewhereMessage;
  std::optional<FileSystem::Status> m_seen;
  bool m_inStep = false;
};
