// Users and groups on Windows, as the file layer's statuses give them: an owner is a digest of a
// security identifier (see CurrentUserId), and no file has a group of its own.
#include <string>

#include "registry/FileSystem.h"

bool UserInGroup(std::uint64_t /*user*/, std::uint32_t /*group*/) noexcept { return false; }

std::string UserName(std::uint64_t user) { return std::to_string(user); }
