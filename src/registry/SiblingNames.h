#pragma once
// The names a register's siblings go by, and the places they go to. This room owns every name
// that is made from the register's own; the rest of the file layer asks it rather than spelling
// a name itself:
//   temporary  in.clt.~k3x9q0ab.tmp     a new version, a backup or a journal being written
//   backup     in.clt.bak, in.clt.bak1, in.clt.bak2, ...
//   journal    in.clt.journal           the journal of a rewrite in place
//   change log in.clt.changes           always beside the register
//
// Backups and journals go beside the register when its folder takes new names, and otherwise to
// a folder of the user's own (the state folder, then one in the system's temporary space), there
// under a name that spells out the register's full path, so that registers of different folders
// never share a name sequence:
//   beside:   in.clt.bak, in.clt.bak1, ...   in.clt.journal
//   private:  %2Fhome%2Fanna%2Fdata%2Fin.clt.bak, ...   %2Fhome%2Fanna%2Fdata%2Fin.clt.journal
//
// Reports by answers, never by throwing, except TryPlaces, which throws the IoError it keeps.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry/FileSystem.h"

// The kinds of name a register's siblings go by.
enum class Sibling { Temporary, Backup, Journal, ChangeLog };
// What every name of that kind ends with, a backup's number aside: ".tmp", ".bak", ".journal",
// ".changes".
const char* EndingOf(Sibling kind) noexcept;

// The temporary name of a file named `base`: base, ".~", eight letters or digits, ".tmp".
std::string TemporaryName(const std::string& base);
// Whether `name` is exactly a temporary name of `base`.
bool IsTemporaryName(const std::string& name, const std::string& base);
// The base a temporary name was made from, or empty when `name` is no temporary name.
std::string BaseOfTemporaryName(const std::string& name);

// The backup name of `base` with the given number: base ".bak" for 0, base ".bak" and the number
// after it.
std::string BackupName(const std::string& base, int number);
// Whether `name` is exactly a backup name of `base`: base ".bak", or ".bak" and digits.
bool IsBackupName(const std::string& name, const std::string& base);

// The journal name of `base`.
std::string JournalName(const std::string& base);
// Whether `name` is the journal name of some base, and that base.
bool IsJournalName(const std::string& name);
std::string BaseOfJournalName(const std::string& name);

// The change log's name for a register named `base`.
std::string ChangeLogName(const std::string& base);

// A sibling this user may count on, or apply: a plain file of this user's own with no other
// name, so that nobody else made it or can change it.
bool OwnSibling(const FileSystem::Status& entry);

// A folder that copies of the register may go to, and the name they are named after there.
struct Place {
  std::filesystem::path Folder;
  std::string Base;
  bool Private = false;  // a folder of the user's own, checked before it is used
};

// Where copies of the register at `target` (a path without links) go, in the order tried.
std::vector<Place> PlacesFor(const std::filesystem::path& target);
// The name copies of the register are named after in a private folder: its full path, "%",
// "/" and "\", ":" and control characters written as "%" and two hex digits.
std::string PrivateBase(const std::filesystem::path& target);
// The register's full path, as a journal records it and a private name spells it.
std::string AbsoluteName(const std::filesystem::path& target);

// Whether a place may be used: beside always; a private folder once it is made (`create`) or
// found, and checked to be this user's alone.
bool Usable(FileSystem& fs, const Place& place, bool create);

// The names in `folder` that `wanted` takes, in the order listed; none when it cannot be listed.
std::vector<std::string> NamesIn(FileSystem& fs, const std::filesystem::path& folder,
                                 const std::function<bool(const std::string&)>& wanted);

// What one place answered an attempt to keep a file there: it took it, or the system's error
// that kept it from doing so (0: no free name there, and nothing to report).
struct PlaceAnswer {
  bool Taken = false;
  int Error = 0;
};
// Tries `attempt` in each usable place for the register at `target`, in order, until one takes
// the file. The first error is kept; only a refused folder beside the register sends the file
// further (a full disk or a broken medium is said as it is). Throws the IoError of the first
// error (`errorName` fills its text), or "access denied" when no place gave one.
void TryPlaces(FileSystem& fs, const std::filesystem::path& target,
               const std::function<PlaceAnswer(const Place&)>& attempt,
               const std::string& errorName);
