#pragma once
// Operating system error codes for making file calls fail in tests, named by what they mean:
// errno values on POSIX systems, GetLastError values on Windows.

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace oserror {

#ifdef _WIN32
inline constexpr int kAccessDenied = ERROR_ACCESS_DENIED;
inline constexpr int kTooManyOpenFiles = ERROR_TOO_MANY_OPEN_FILES;
inline constexpr int kDiskFull = ERROR_DISK_FULL;
inline constexpr int kBadName = ERROR_PATH_NOT_FOUND;
// Failures the register has no text of its own for.
inline constexpr int kDeviceFailure = ERROR_CRC;
inline constexpr int kNotSameDevice = ERROR_NOT_SAME_DEVICE;
#else
inline constexpr int kAccessDenied = EACCES;
inline constexpr int kTooManyOpenFiles = EMFILE;
inline constexpr int kDiskFull = ENOSPC;
inline constexpr int kBadName = ENAMETOOLONG;
inline constexpr int kDeviceFailure = EIO;
inline constexpr int kNotSameDevice = EXDEV;
#endif

}  // namespace oserror
