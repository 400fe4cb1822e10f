// Users and groups on Windows, as the file layer's statuses give them: every owner and group
// there is 0 (see CurrentUserId).
#include <string>

#include "registry/FileSystem.h"

bool UserInGroup(std::uint32_t /*user*/, std::uint32_t /*group*/) noexcept { return false; }

std::string UserName(std::uint32_t user) { return std::to_string(user); }
