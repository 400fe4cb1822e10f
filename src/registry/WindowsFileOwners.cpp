// The Windows file layer: whose a file is, and who may do what with it.
#include "registry/WindowsFileOwners.h"

// After windows.h, which it needs.
#include <aclapi.h>

#include <cstddef>

#include "registry/FileSystem.h"

namespace {

// 64-bit FNV-1a of the bytes of a security identifier: two users' identifiers differ in their
// last part, which this spreads over all of the digest.
std::uint64_t DigestOf(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return kUnknownOwner;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  std::uint64_t digest = 14695981039346656037ull;
  for (DWORD i = 0; i < ::GetLengthSid(sid); ++i) {
    digest = (digest ^ bytes[i]) * 1099511628211ull;
  }
  return digest;
}

// The digest of the security identifier the process token gives for `which` (TokenOwner,
// TokenUser), or nothing.
bool TokenSid(TOKEN_INFORMATION_CLASS which, std::uint64_t& digest) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size > 0 ? size : 1);
  const bool got = size > 0 && ::GetTokenInformation(token, which, buffer.data(), size, &size);
  ::CloseHandle(token);
  if (!got) return false;
  // Both answers begin with the pointer to the identifier.
  PSID sid = which == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner
                                 : reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  digest = DigestOf(sid);
  return digest != kUnknownOwner;
}

}  // namespace

int LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int SecurityOf(HANDLE file, Security& security) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &list, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return static_cast<int>(error);
  security = Security{};
  if (owner != nullptr && ::IsValidSid(owner)) {
    const auto* bytes = static_cast<const unsigned char*>(owner);
    security.Owner.assign(bytes, bytes + ::GetLengthSid(owner));
  }
  if (list != nullptr) {
    security.HasList = true;
    for (DWORD index = 0; index < list->AceCount; ++index) {
      void* entry = nullptr;
      if (!::GetAce(list, index, &entry)) continue;
      const auto* bytes = static_cast<const unsigned char*>(entry);
      security.Entries.emplace_back(bytes, bytes + static_cast<const ACE_HEADER*>(entry)->AceSize);
    }
  }
  ::LocalFree(descriptor);
  return 0;
}

bool NoSecurityKept(int error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

std::uint64_t OwnerOf(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                        nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return NoSecurityKept(static_cast<int>(error)) ? CurrentUserId() : kUnknownOwner;
  }
  const std::uint64_t digest = DigestOf(owner);
  ::LocalFree(descriptor);
  // The owner this program's new files are given, where it is not the user (an elevated
  // administrator's, the administrators' group where the system is set so), is this user's.
  static const std::uint64_t givenOwner = [] {
    std::uint64_t given = kUnknownOwner;
    return TokenSid(TokenOwner, given) ? given : kUnknownOwner;
  }();
  return digest == givenOwner ? CurrentUserId() : digest;
}

// The user the process token names.
std::uint64_t CurrentUserId() noexcept {
  static const std::uint64_t user = [] {
    std::uint64_t digest = 0;
    if (TokenSid(TokenUser, digest)) return digest;
    // Nobody's: not even a file whose owner cannot be read is taken for this user's.
    return kUnknownOwner - 1;
  }();
  return user;
}
