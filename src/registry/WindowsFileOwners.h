#pragma once
// The Windows file layer's part that knows whose a file is and who may do what with it: a file's
// owner (its security identifier, told as a digest, as Status::Owner carries it), the user this
// program runs as, and the comparison of two files' security that decides whether a new version
// may carry all of the old file's. Included by the Windows file layer only.
#include <windows.h>

#include <cstdint>
#include <vector>

// The calling thread's last error; never 0, so that no failure can pass for a success.
int LastError();

// Who owns an open file and who may do what with it: the owner's identity and the access list's
// entries, byte for byte.
struct Security {
  std::vector<unsigned char> Owner;
  bool HasList = false;
  std::vector<std::vector<unsigned char>> Entries;
  bool operator==(const Security&) const = default;
};
// Answers the system's error; ERROR_NOT_SUPPORTED where the volume keeps no security (FAT, some
// network shares). The handle needs READ_CONTROL.
int SecurityOf(HANDLE file, Security& security);
// Whether a volume keeps no security for its files, by the error of asking for it.
bool NoSecurityKept(int error);

// The owner of the open file as Status::Owner tells it: a digest of the owner's security
// identifier; the owner the process token gives new files, and every file of a volume that keeps
// no owners, is this user's (CurrentUserId()); an owner that cannot be read is nobody's
// (kUnknownOwner).
std::uint64_t OwnerOf(HANDLE file);
inline constexpr std::uint64_t kUnknownOwner = ~std::uint64_t{0};
