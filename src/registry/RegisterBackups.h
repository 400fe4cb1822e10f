#pragma once
// The backups of a register: copies of its bytes, or second names of its file, that a save
// keeps for the user under the backup names (see SiblingNames.h), beside the register or in a
// private folder. A backup is counted on only when it is a plain file of this user's own with no
// other name, so that nobody else can remove it or change it.
//
// Reports by throwing IoError. Only the steps that take a name answer the system's error, as a
// name taken meanwhile sends the backup to the next name and a folder that refuses it to the
// next place (see TryPlaces).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "registry/FileSystem.h"
#include "registry/SiblingNames.h"

class NewVersion;

class RegisterBackups final {
 public:
  struct Kept {
    std::filesystem::path Path;
  };

  // errorName fills the text of the errors raised.
  RegisterBackups(FileSystem& fs, std::string errorName);

  // Called after each block of a copy, so that a window can show that work goes on.
  void SetWorkTicker(std::function<void()> ticker) { m_ticker = std::move(ticker); }

  // Keeps the current bytes of `target` under the first free backup name, unless a backup
  // already holds them. `mayLink`: a second name of the file will do (it is not about to be
  // rewritten in place); otherwise, and where no second name can be made, a copy. Throws the
  // IoError of the first place tried when no place takes it.
  Kept KeepBackup(const std::filesystem::path& target, bool mayLink);
  // How many of the file's names are backup names beside it.
  std::uint64_t BackupNamesOf(const std::filesystem::path& target,
                              const FileSystem::Status& status);

 private:
  // What one place did with the backup, and where it is when it took it.
  struct InPlace {
    PlaceAnswer Answer;
    std::filesystem::path Path;
  };
  // Keeps the backup in one place, at the first backup name free there.
  InPlace KeepIn(const Place& place, const std::filesystem::path& target,
                 const FileSystem::Status& current, bool mayLink);
  bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
  // Makes a copy of the file at `source` under the new name `destination` in the place. Answers
  // the system's error of opening the file or taking a name, the "exists" error when the name
  // was taken meanwhile; the bytes are copied by CopyBytes, which throws.
  int CopyTo(const std::filesystem::path& source, const Place& place,
             const std::filesystem::path& destination);
  // Copies every byte from `in` into `copy`, forces them to disk and gives the copy the
  // attributes of `in`. Throws the IoError of a read or a write.
  void CopyBytes(FileSystem::Handle in, NewVersion& copy);

  FileSystem& m_fs;
  std::string m_errorName;
  std::function<void()> m_ticker;
};
