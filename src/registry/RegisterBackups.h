#pragma once
// The copies of a register's bytes that a save keeps: backups, which stay for the user, and the
// journal of a rewrite in place, which exists exactly while that rewrite is under way and which
// the next open of the register rolls back.
//
// Both go beside the register when its folder takes new names, and otherwise to a folder of the
// user's own (the state folder, then one in the system's temporary space), there under a name
// that spells out the register's full path, so that registers of different folders never share
// a name sequence:
//   beside:   in.clt.bak, in.clt.bak1, ...   in.clt.journal
//   private:  %2Fhome%2Fanna%2Fdata%2Fin.clt.bak, ...   %2Fhome%2Fanna%2Fdata%2Fin.clt.journal
// A journal starts with what identifies its register (its path and its file number) and the
// length of the bytes it holds; it takes its name only once it holds all of them and they are on
// disk.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry/FileSystem.h"

class RegisterBackups final {
 public:
  // A folder that copies of the register may go to, and the name they are named after there.
  struct Place {
    std::filesystem::path Folder;
    std::string Base;
    bool Private = false;  // a folder of the user's own, checked before it is used
  };

  struct Kept {
    std::filesystem::path Path;
  };

  // errorName fills the text of the errors raised.
  RegisterBackups(FileSystem& fs, std::string errorName);

  // Called after each block of a copy, so that a window can show that work goes on.
  void SetWorkTicker(std::function<void()> ticker) { m_ticker = std::move(ticker); }

  // Where copies of the register at `target` (a path without links) go, in the order tried.
  static std::vector<Place> PlacesFor(const std::filesystem::path& target);
  // The name copies of the register are named after in a private folder: its full path, "%",
  // "/" and "\", ":" and control characters written as "%" and two hex digits.
  static std::string PrivateBase(const std::filesystem::path& target);
  // Whether `name` is exactly a backup name of `base`: base ".bak", or ".bak" and digits.
  static bool IsBackupName(const std::string& name, const std::string& base);
  static std::string JournalName(const std::string& base) { return base + ".journal"; }

  // Keeps the current bytes of `target` under the first free backup name, unless a backup
  // already holds them. `mayLink`: a second name of the file will do (it is not about to be
  // rewritten in place); otherwise, and where no second name can be made, a copy. Throws the
  // IoError of the first place tried when no place takes it.
  Kept KeepBackup(const std::filesystem::path& target, bool mayLink);
  // How many of the file's names are backup names beside it.
  std::uint64_t BackupNamesOf(const std::filesystem::path& target,
                              const FileSystem::Status& status);

  // Writes the journal of a rewrite in place of `target`, whose file `status` describes, and
  // answers its path. Throws when no place takes it; nothing is left behind then.
  std::filesystem::path BeginJournal(const std::filesystem::path& target,
                                     const FileSystem::Status& status);
  // The rewrite is complete: the journal goes.
  void EndJournal(const std::filesystem::path& journal) noexcept;
  // Puts back the bytes a journal of `target` holds into the file open for writing through
  // `handle` (`status` is that file's), when a rewrite of exactly this file was interrupted;
  // then removes the journal. Answers whether it rolled one back. Throws the IoError of the
  // restore, leaving the journal for the next try.
  bool RollBack(const std::filesystem::path& target, FileSystem::Handle handle,
                const FileSystem::Status& status);
  // Restores from the journal at a known path; answers whether the file is as it was.
  bool Restore(const std::filesystem::path& journal, FileSystem::Handle handle) noexcept;

  // Removes what killed saves of this register left behind: files named exactly like its
  // temporary files, that are plain files of this user. Only while the register's lock is held.
  void RemoveLeftovers(const std::filesystem::path& target);

 private:
  // Whether a place may be used: beside always; a private folder once it is made and checked.
  bool Usable(const Place& place, bool create);
  bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
  // Copies the file to the new name `destination` in the place; answers the system's error of
  // making the copy or its name, the "exists" error when the name was taken meanwhile, and
  // throws the IoError of a read or write.
  int CopyTo(const std::filesystem::path& source, const Place& place,
             const std::filesystem::path& destination);
  // Copies the journal's bytes into the file; throws.
  void CopyBack(FileSystem::Handle journal, std::uint64_t size, FileSystem::Handle file);

  FileSystem& m_fs;
  std::string m_errorName;
  std::function<void()> m_ticker;
};
