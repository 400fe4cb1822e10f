// The file layer on POSIX systems: whose a file is, who may do what with it, and the folders of
// the user's own.
#include "registry/PosixFileOwners.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "registry/FileSystem.h"

namespace {

// Copies every extended attribute of one open file to another; the access control list is one
// of them.
int CopyExtendedAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;  // a file system without them: none to copy
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return errno;
  names.resize(static_cast<std::size_t>(size));
  std::string value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) return errno;
    value.assign(static_cast<std::size_t>(length), '\0');
    length = ::fgetxattr(from, name, value.data(), value.size());
    if (length < 0) return errno;
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0) return errno;
  }
  return 0;
}

bool ByOwnOrSystem(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }
// A folder others may write where they may also move or remove what is not theirs.
bool OpenToOthers(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}
int MayChangeOnlyOwn(const std::filesystem::path& root) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return errno;
  return ByOwnOrSystem(st) && !OpenToOthers(st) ? 0 : EACCES;
}

}  // namespace

// Whether the system would follow a link of this owner in this folder for a program that
// guards against planted links: in a folder anyone may write that only its owners may empty,
// only a link of this user's own or of the folder's owner.
int MayFollow(const struct stat& link, const std::filesystem::path& folder) {
  struct stat parent {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &parent) != 0) return errno;
  if ((parent.st_mode & S_ISVTX) && (parent.st_mode & S_IWOTH) && link.st_uid != ::geteuid() &&
      link.st_uid != parent.st_uid) {
    return EACCES;
  }
  return 0;
}

// Puts what the link at `link` names in front of the parts of a path still to walk (`rest`,
// last part first); a link to an absolute path starts the walk again at the root (`done`).
int ExpandLink(const std::filesystem::path& link, std::vector<std::filesystem::path>& rest,
               std::filesystem::path& done) {
  std::error_code error;
  const std::filesystem::path named = std::filesystem::read_symlink(link, error);
  if (error) return error.value();
  std::vector<std::filesystem::path> parts(named.begin(), named.end());
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
  if (named.is_absolute()) done.clear();
  return 0;
}

int CopyOwnerAndRights(int from, int to) {
  struct stat source {};
  struct stat target {};
  if (::fstat(from, &source) != 0 || ::fstat(to, &target) != 0) return errno;
  // The owner first: a change of owner clears the set-user and set-group bits, which the mode
  // below puts back.
  if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) &&
      ::fchown(to, source.st_uid, source.st_gid) != 0) {
    return errno;
  }
  if (const int error = CopyExtendedAttributes(from, to)) return error;
  // With an access control list the group bits are its mask; the mode gives it back as it was.
  return ::fchmod(to, source.st_mode & 07777) == 0 ? 0 : errno;
}

int MakeOwnFolder(const std::filesystem::path& folder) {
  // The path is walked name by name from its root, making what is missing; every folder on
  // the way must be one that nobody but this user and the system may change, or what the
  // folder holds could be read, replaced or moved by someone else. A link on the way is
  // followed only when it is this user's or the system's and its folder passes the same
  // check; the folder itself must be this user's, closed to everyone else, and no link.
  std::vector<std::filesystem::path> rest;
  for (const auto& part : folder) {
    if (!part.empty()) rest.push_back(part);
  }
  std::reverse(rest.begin(), rest.end());
  std::filesystem::path done;
  int links = 0;
  while (!rest.empty()) {
    const std::filesystem::path part = std::move(rest.back());
    rest.pop_back();
    if (part == ".") continue;
    std::filesystem::path next = done / part;
    if (part == next.root_name() || part == next.root_directory() || part == next.root_path()) {
      done = std::move(next);
      if (const int error = MayChangeOnlyOwn(done)) return error;
      continue;
    }
    if (part == "..") {
      // What is walked so far holds no link, so its parent is the folder's own parent.
      if (!done.has_relative_path() || done.filename() == "..") {
        done = done.has_root_directory() ? done : std::move(next);
      } else {
        done = done.parent_path();
      }
      continue;
    }
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      if (::mkdir(next.c_str(), 0700) != 0 && errno != EEXIST) return errno;
      if (::lstat(next.c_str(), &st) != 0) return errno;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return ELOOP;
      if (!ByOwnOrSystem(st) || rest.empty()) return EACCES;
      if (const int error = ExpandLink(next, rest, done)) return error;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    done = std::move(next);
    if (rest.empty()) break;
    if (!ByOwnOrSystem(st) || OpenToOthers(st)) return EACCES;
  }
  struct stat st {};
  if (::lstat(done.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return EACCES;
  return 0;
}

std::uint64_t CurrentUserId() noexcept { return ::geteuid(); }
