#pragma once
// The data file as the register holds it for a whole run: the open handle that loads read and
// additions append to, the system's lock that keeps a second copy of the program from writing
// the file, what the file was when this program last read or wrote it, and the two ways of
// writing it anew.
//
// A new version is written beside the file under a name of its own and put in place with one
// rename, so that the file is always its old or its new version. Where that way would change
// who the file belongs to or who may use it (the new file could not get the old one's owner,
// group or attributes), where the file has several names, or where its folder takes no new
// names, the file is rewritten in place instead, after a copy of its current bytes has been
// forced to disk as a backup: a crash during the rewrite leaves the backup whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "registry/FileSystem.h"

// What the user reads when another copy of the program holds the register.
inline constexpr char kRegisterOpenElsewhereMessage[] =
    "Реестр открыт в другой копии программы, поэтому здесь он открыт только для чтения: "
    "добавлять и удалять предприятия нельзя.";

// Raised by every change refused because another copy of the program holds the register.
class RegisterReadOnly final : public std::runtime_error {
 public:
  RegisterReadOnly() : std::runtime_error(kRegisterOpenElsewhereMessage) {}
};

class RegisterFile final {
 public:
  // Writes bytes to the new version; the producer calls it as often as it likes.
  using Sink = std::function<void(const void* data, std::size_t size)>;
  using Producer = std::function<void(const Sink& write)>;

  RegisterFile(FileSystem& fs, std::filesystem::path path);
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  // Closing the handle lets the lock go.
  ~RegisterFile();

  // Opens the data file for reading and writing and takes its lock, once at start-up; answers
  // the status of the file that was opened. Throws the IoError of the open. When another copy
  // holds the lock the file is still opened, for reading only.
  FileSystem::Status Open();
  FileSystem::Handle Handle() const noexcept { return m_handle; }

  // Another copy of the program holds the register: nothing is written.
  bool ReadOnly() const noexcept { return m_readOnly; }
  // A copy that only reads lets go of the file once its load is over, so that it never keeps the
  // writing copy from replacing it (Windows refuses to replace a file that is open).
  void LetGoWhenReadOnly() noexcept;
  // Throws RegisterReadOnly when nothing may be written. A register opened before its file
  // existed tries to take the file's lock first.
  void RefuseWhenReadOnly();

  // The file holds exactly what the register holds: appending to it is safe while it stays so.
  void NoteInStep(const FileSystem::Status& status) { m_known = status; }

  // Writes the whole register anew, the way chosen before anything is touched. With keepBackup
  // the file's current bytes stay under a backup name first. On any failure the file is as it
  // was, and no temporary file is left.
  void Rewrite(const Producer& produce, bool keepBackup);

  // Appends bytes to the file and forces them to disk, when the file on disk is exactly what
  // this program last read or wrote; answers false, touching nothing, when it is not. A failed
  // append cuts the file back to its old length before the error is thrown.
  bool TryAppend(const void* data, std::size_t size);

  // A name of its own for a temporary file beside `target`, one each call.
  std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);
  // Whether a name in the folder is a temporary file of the file named `fileName`, left by a
  // save or a backup that never finished.
  static bool IsTemporaryName(const std::string& name, const std::string& fileName);

 private:
  // Keeps the file's bytes under the first free backup name, unless a backup already holds
  // them. A copy when asked, or when a second name cannot be made. Answers the backup that
  // holds the bytes; made tells whether it was made now.
  std::filesystem::path KeepBackup(const std::filesystem::path& target, bool copy, bool& made);
  // Copies `source` to the new name `destination` through a temporary file forced to disk;
  // answers the system's error, the "exists" error when the name was taken meanwhile.
  int CopyTo(const std::filesystem::path& source, const std::filesystem::path& destination);
  // How many of the file's names are backup names beside it.
  std::uint64_t BackupNamesOf(const std::filesystem::path& target,
                              const FileSystem::Status& status);
  bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
  void RemoveLeftovers(const std::filesystem::path& target);
  void WriteAll(FileSystem::Handle handle, const Producer& produce, std::uint64_t& written);
  void RewriteInPlace(FileSystem::Handle handle, const std::filesystem::path& target,
                      const Producer& produce, bool keepBackup);
  void Adopt(FileSystem::Handle handle);
  void Forget() noexcept { m_known.reset(); }
  [[noreturn]] void Throw(int osError) const;

  FileSystem& m_fs;
  std::filesystem::path m_path;
  std::string m_name;
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  bool m_readOnly = false;
  std::optional<FileSystem::Status> m_known;
  std::mt19937 m_random;
};
