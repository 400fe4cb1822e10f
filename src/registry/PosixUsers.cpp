// Users and groups on POSIX systems, as the file layer's statuses give them.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "registry/FileSystem.h"

// Looks a numeric user id up in the system's user database, either to test a group against the
// user's primary and then supplementary groups, or to give the user's name.
bool UserInGroup(std::uint64_t user, std::uint32_t group) noexcept {
  // Holds the strings `entry` points to, so it must outlive the use of `found->pw_name` below.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      !found) {
    return false;
  }
  if (found->pw_gid == group) return true;
  std::vector<gid_t> groups(64);
  // A user in 100 groups fails with 64 places and is retried with 200; after eight failures the
  // answer is false.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
      return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
    }
    // Too few places: `count` says how many are needed.
    groups.resize(static_cast<std::size_t>(std::max(count, 1) * 2));
  }
  return false;
}

std::string UserName(std::uint64_t user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found && found->pw_name) {
    return found->pw_name;
  }
  // An id with no entry, or a failed lookup, gives its decimal digits.
  return std::to_string(user);
}
