/*
 * Builds and recognises the names of the files kept for a register, and picks the folder a copy
 * goes to. The functions that make a name and those that test it share the constants below, so
 * changing one changes both, and files already on disk under the old form are no longer
 * recognised. TryPlaces ties the folder part together: it takes the list from PlacesFor, filters
 * it through Usable and hands each place to the caller's attempt, which answers with an error
 * code.
 */
#include "registry/SiblingNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#include "registry/FileHandles.h"
#include "registry/IoError.h"

namespace {

constexpr char kTemporaryMark[] = ".~";
constexpr std::size_t kRandomLetters = 8;
constexpr char kTemporaryEnd[] = ".tmp";
constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kBackupEnd[] = ".bak";
constexpr char kJournalEnd[] = ".journal";
constexpr char kChangeLogEnd[] = ".changes";

// Must accept exactly the characters in kLetters, or names made by TemporaryName would not be
// recognised.
bool IsLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

}  // namespace

const char* EndingOf(Sibling kind) noexcept {
  switch (kind) {
    case Sibling::Temporary:
      return kTemporaryEnd;
    case Sibling::Backup:
      return kBackupEnd;
    case Sibling::Journal:
      return kJournalEnd;
    case Sibling::ChangeLog:
      return kChangeLogEnd;
  }
  return "";
}

// The name is not looked up on disk, so the caller must create the file in a way that fails if the
// name is taken.
std::string TemporaryName(const std::string& base) {
  thread_local std::mt19937 random(std::random_device{}());
  // Both bounds are inclusive: sizeof counts the terminating zero, so 37 - 2 = 35 is the index of
  // 'z'.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = base + kTemporaryMark;
  for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(random)];
  return name + kTemporaryEnd;
}

bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::size_t mark = sizeof kTemporaryMark - 1;
  const std::size_t end = sizeof kTemporaryEnd - 1;
  // The length is compared first, which keeps the later comparison and the eight-letter range
  // inside the name.
  if (name.size() != base.size() + mark + kRandomLetters + end || !name.starts_with(base) ||
      name.compare(base.size(), mark, kTemporaryMark) != 0 || !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  const auto letters = name.begin() + static_cast<std::ptrdiff_t>(base.size() + mark);
  return std::all_of(letters, letters + kRandomLetters, IsLetter);
}

std::string BaseOfTemporaryName(const std::string& name) {
  // 2 + 8 + 4 = 14 characters: a 20-character name leaves the first 6 as the base, as with
  // "in.clt".
  const std::size_t suffix = sizeof kTemporaryMark - 1 + kRandomLetters + sizeof kTemporaryEnd - 1;
  if (name.size() <= suffix) return {};
  std::string base = name.substr(0, name.size() - suffix);
  return IsTemporaryName(name, base) ? base : std::string();
}

std::string BackupName(const std::string& base, int number) {
  return number == 0 ? base + kBackupEnd : base + kBackupEnd + std::to_string(number);
}

bool IsBackupName(const std::string& name, const std::string& base) {
  const std::string stem = base + kBackupEnd;
  if (!name.starts_with(stem)) return false;
  // With nothing after the stem the range is empty and all_of is true, so a plain ".bak" counts.
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string JournalName(const std::string& base) { return base + kJournalEnd; }

bool IsJournalName(const std::string& name) { return name.ends_with(kJournalEnd); }

std::string BaseOfJournalName(const std::string& name) {
  return IsJournalName(name) ? name.substr(0, name.size() - (sizeof kJournalEnd - 1))
                             : std::string();
}

std::string ChangeLogName(const std::string& base) { return base + kChangeLogEnd; }

// A second hard link would let the same content be changed under another name, hence the count of
// exactly 1.
bool OwnSibling(const FileSystem::Status& entry) {
  return entry.Regular && !entry.Link && entry.LinkCount == 1 && entry.Owner == CurrentUserId();
}

std::string AbsoluteName(const std::filesystem::path& target) {
  // "." and ".." are resolved in the text alone, without following links.
  return Utf8Of(std::filesystem::absolute(target).lexically_normal());
}

std::string PrivateBase(const std::filesystem::path& target) {
  const std::string name = AbsoluteName(target);
  std::string base;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes above 0x7F are negative and would pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    // "%" is escaped too, so that "/a/b" (%2Fa%2Fb) and "/a%2Fb" (%2Fa%252Fb) stay different.
    if (c == '%' || c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      base += hex;
    } else {
      base += c;
    }
  }
  // A name the file system takes: a long path keeps its end, after a digest of the whole.
  constexpr std::size_t kLongest = 180;
  if (base.size() > kLongest) {
    std::uint64_t digest = 1469598103934665603ULL;
    for (const char c : name) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    // Never from the middle of a character: the name must stay UTF-8.
    std::size_t from = base.size() - (kLongest - 19);
    while (from < base.size() && (static_cast<unsigned char>(base[from]) & 0xC0) == 0x80) ++from;
    // 16 digits, 3 dots and at most 161 bytes of the end make at most 180, before any ending is
    // added.
    base = std::string(hex) + "..." + base.substr(from);
  }
  return base;
}

std::vector<Place> PlacesFor(const std::filesystem::path& target) {
  std::vector<Place> places{{FolderOf(target), Utf8Of(target.filename()), false}};
  const std::string base = PrivateBase(target);
  for (auto& folder : PrivateBackupFolders()) places.push_back({std::move(folder), base, true});
  return places;
}

bool Usable(FileSystem& fs, const Place& place, bool create) {
  if (!place.Private) return true;
  // MakePrivateFolder would create a missing folder, so a mere search looks first and leaves none
  // behind.
  if (!create) {
    FileSystem::Status status;
    if (fs.GetEntryStatus(place.Folder, status) != 0) return false;
  }
  // A folder someone else owns, or may enter, is never used: what it holds could be read, or
  // planted.
  return fs.MakePrivateFolder(place.Folder) == 0;
}

std::vector<std::string> NamesIn(FileSystem& fs, const std::filesystem::path& folder,
                                 const std::function<bool(const std::string&)>& wanted) {
  std::vector<std::string> names;
  // A listing that fails partway is dropped whole; callers cannot tell it from an empty folder.
  if (fs.ListFolder(folder, names) != 0) return {};
  std::erase_if(names, [&](const std::string& name) { return !wanted(name); });
  return names;
}

void TryPlaces(FileSystem& fs, const std::filesystem::path& target,
               const std::function<PlaceAnswer(const Place&)>& attempt,
               const std::string& errorName) {
  int firstError = 0;
  for (const Place& place : PlacesFor(target)) {
    if (!Usable(fs, place, true)) continue;
    const PlaceAnswer answer = attempt(place);
    if (answer.Taken) return;
    // If the register's folder refuses access and a private one is then full, the refusal is what
    // gets thrown.
    if (firstError == 0) firstError = answer.Error;
    // Only a folder that takes no new names sends the file further; a full disk or a broken
    // medium is said as it is.
    if (!place.Private && answer.Error != 0 && !RefusedAccess(answer.Error)) break;
  }
  if (firstError == 0) throw IoError(kIoAccessDenied, errorName);
  ThrowOsError(firstError, errorName);
}
