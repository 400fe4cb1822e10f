#include "registry/Leftovers.h"

#include <string>

#include "registry/FileHandles.h"
#include "registry/IoError.h"
#include "registry/RegisterLock.h"
#include "registry/SiblingNames.h"

namespace {

// Whether the temporary name `name` of `base` in the place is one a save of the register made:
// after the register's own name there, or beside it after another name of the file (`file`,
// when known).
bool SaveOfTheRegister(FileSystem& fs, const Place& place, const std::string& base,
                       const FileSystem::Status* file) {
  if (base == place.Base) return true;
  FileSystem::Status named;
  // A backup's second name is no name a save writes through.
  return !place.Private && file != nullptr && !IsBackupName(base, place.Base) &&
         fs.GetEntryStatus(place.Folder / PathOfUtf8(base), named) == 0 && !named.Link &&
         SameFile(named, *file);
}

}  // namespace

void RemoveLeftovers(FileSystem& fs, const std::filesystem::path& target) {
  // A new version took its temporary name from the register's name as the saving copy spelled
  // it, which may not be as the path spells it now (another letter case on Windows): beside the
  // register, a temporary name after any name of the file counts.
  FileSystem::Status file;
  const bool fileKnown = fs.GetPathStatus(target, file) == 0 && file.Regular;
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(fs, place, false)) continue;
    const auto temporary = [](const std::string& name) {
      return !BaseOfTemporaryName(name).empty();
    };
    for (const auto& name : NamesIn(fs, place.Folder, temporary)) {
      if (!SaveOfTheRegister(fs, place, BaseOfTemporaryName(name), fileKnown ? &file : nullptr)) {
        continue;
      }
      // Only this copy writes the register while it holds the lock, so a temporary file of it
      // is a leftover of a save that was killed: if it is a plain file of this user's, and no
      // copy holds its lock (a save puts its new version in place locked, and where an open file
      // cannot be replaced lets the register's own lock go for that moment).
      const std::filesystem::path path = place.Folder / PathOfUtf8(name);
      FileSystem::Status entry;
      if (fs.GetEntryStatus(path, entry) != 0 || !entry.Regular || entry.Link ||
          entry.Owner != CurrentUserId() || RegisterLock::NewVersionHeld(fs, path, entry)) {
        continue;
      }
      fs.Remove(path);
    }
  }
}
